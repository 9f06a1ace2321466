/*
 * Loads the SANE library at run time, or takes given entry points, then lists devices and their
 * colour modes and acquires one picture through the start, get_parameters and read calls.
 * TScannerSource::Open must succeed before any other library call: Devices, Modes and Acquire each
 * call it first, and the destructor calls exit only after a successful init. Acquire feeds every
 * frame to a TSaneFrameAssembler in the order BeginFrame, AddData in any number of pieces, then
 * EndFrame, and asks for Result only after the last frame. ScanPicture wraps this in the device
 * and mode dialog, a cancellable progress window and warning messages, reading failures from the
 * source's LastError.
 */
#include "yarn/ScannerSource.h"

#include "platform/Dialogs.h"
#include "resources/Messages.h"

#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QImageReader>
#include <QLabel>
#include <QProgressDialog>
#include <QPushButton>
#include <QVBoxLayout>

#include <dlfcn.h>

#include <algorithm>
#include <cstring>

namespace yarn {

namespace {

// Message texts are looked up by id in the "Scanner" section. Arg fills the first placeholder of
// such a text through QString::arg.
std::string Text(const char* id) { return resources::MessageText("Scanner", id); }
QString QText(const char* id) { return QString::fromStdString(Text(id)); }
std::string Arg(std::string s, const std::string& a)
{
    return QString::fromStdString(s).arg(QString::fromStdString(a)).toStdString();
}

// Size of the buffer handed to each read call, and so the most bytes one read can return.
constexpr size_t ReadChunk = 64 * 1024;
// Reads that bring nothing before the device counts as silent.
constexpr int64_t MaxEmptyReads = 1000000;
// The widest line BeginFrame accepts, 1,048,576 pixels. It bounds the per-line products before any
// buffer is sized.
constexpr int32_t MaxLineWidth = 1 << 20;

// Qt reports its limit in megabytes, with 0 meaning none. A 256 MB limit gives (256 << 20) / 4 =
// 67,108,864 pixels, and with no limit 64 << 20, the same 67,108,864, is used.
int64_t DefaultPixelBudget()
{
    const int64_t mb = QImageReader::allocationLimit();
    // Four bytes a pixel, as Qt's readers count.
    return mb > 0 ? (mb << 20) / 4 : int64_t(64) << 20;
}

} // namespace

// Every entry point is required except strstatus, which StatusText can do without.
bool TSaneApi::Complete() const
{
    return init && exit && get_devices && open && close && get_option_descriptor && control_option &&
           get_parameters && start && read && cancel;
}

// ---- frame assembly ----------------------------------------------------------------------

TSaneFrameAssembler::TSaneFrameAssembler(int64_t MaxPixels)
    : maxPixels_(MaxPixels > 0 ? MaxPixels : DefaultPixelBudget())
{
}

// All checks run before any state changes, so a refused frame leaves the assembler as it was. A
// frame is refused after the last frame or while another is open, when its format or depth is
// unsupported, when it repeats a channel or mixes grey, RGB and single-colour passes, or when its
// geometry breaks the limits or disagrees with earlier passes.
bool TSaneFrameAssembler::BeginFrame(const sane::Parameters& p, std::string& Error)
{
    if (inFrame_ || last_) {
        Error = Text("IDS_7");
        return false;
    }
    const int32_t fmt = p.format;
    if (fmt < sane::FrameGray || fmt > sane::FrameBlue) {
        Error = Text("IDS_7");
        return false;
    }
    // Red, green and blue index channels_ by their distance from FrameRed: red 0, green 1, blue 2.
    const bool single = fmt == sane::FrameRed || fmt == sane::FrameGreen || fmt == sane::FrameBlue;
    // One acquisition is a grey frame, an RGB frame, or one frame per colour.
    if ((sawGrey_ || sawRgb_) || (single && channels_[fmt - sane::FrameRed]) ||
        (!single && (channels_[0] || channels_[1] || channels_[2]))) {
        Error = Text("IDS_7");
        return false;
    }
    const int32_t depth = p.depth;
    // Depth 1 is accepted only for grey. RGB and single-colour frames need 8 or 16 bits.
    if (!(depth == 8 || depth == 16 || (depth == 1 && fmt == sane::FrameGray))) {
        Error = Text("IDS_7");
        return false;
    }
    // lines is -1 when the height is known only at the end. 0 and other negative values are
    // refused.
    if (p.pixels_per_line < 1 || p.pixels_per_line > MaxLineWidth || p.lines < -1 || p.lines == 0) {
        Error = Text("IDS_8");
        return false;
    }
    // Minimum bytes a line needs. 100 RGB pixels at depth 8 give (300 * 8 + 7) / 8 = 300, so
    // bytes_per_line must lie between 300 and 300 * 4 + 64 = 1264. 10 grey pixels at depth 1 give
    // 2.
    const int64_t samples = int64_t(p.pixels_per_line) * (fmt == sane::FrameRgb ? 3 : 1);
    const int64_t needed = (samples * depth + 7) / 8;
    // A line may carry padding, but not more than a few times its pixels.
    if (p.bytes_per_line < needed || p.bytes_per_line > needed * 4 + 64) {
        Error = Text("IDS_8");
        return false;
    }
    // Later passes must keep the width of the first and, when both heights are known, its height
    // too.
    if (width_ != 0 && (p.pixels_per_line != width_ || (height_ >= 0 && p.lines >= 0 && p.lines != height_))) {
        Error = Text("IDS_8");
        return false;
    }
    // With a known height the pixel budget is checked here. An unknown height is checked line by
    // line in AddData.
    if (p.lines > 0 && int64_t(p.pixels_per_line) * p.lines > maxPixels_) {
        Error = Text("IDS_9");
        return false;
    }
    frame_ = p;
    inFrame_ = true;
    row_ = 0;
    lineFill_ = 0;
    // A line buffer of the frame's own bytes_per_line collects bytes until a line is complete.
    line_.assign(size_t(p.bytes_per_line), 0);
    // The first frame fixes the width and, when announced, the height. The picture is then
    // allocated once and zeroed, so channels not yet sent stay 0.
    if (width_ == 0) {
        width_ = p.pixels_per_line;
        if (p.lines > 0) {
            height_ = p.lines;
            rgb_.assign(size_t(width_) * 3 * size_t(height_), 0);
            rows_ = height_;
        }
    }
    // ExpectedBytes grows only for frames with a known height, so it stays 0 while every frame's
    // height is unknown.
    if (p.lines > 0)
        expected_ += int64_t(p.bytes_per_line) * p.lines;
    if (fmt == sane::FrameGray)
        sawGrey_ = true;
    else if (fmt == sane::FrameRgb)
        sawRgb_ = true;
    else
        channels_[fmt - sane::FrameRed] = true;
    // Once last_ is set, any further BeginFrame fails. Complete also needs it.
    last_ = p.last_frame != 0;
    return true;
}

// Converts the full line in line_ into row row_ of rgb_. Callers make sure that row exists before
// calling.
void TSaneFrameAssembler::StoreLine()
{
    uint8_t* out = rgb_.data() + size_t(row_) * size_t(width_) * 3;
    const uint8_t* in = line_.data();
    const int32_t fmt = frame_.format;
    const int32_t depth = frame_.depth;
    // The high byte of a native 16-bit sample.
    auto sample16 = [&](size_t i) {
        uint16_t v;
        std::memcpy(&v, in + 2 * i, 2);
        return uint8_t(v >> 8);
    };
    // Depth 1 packs eight pixels into a byte, most significant bit first. Pixel 10 is byte 1 with
    // mask 0x20; a set bit gives 0 and a clear one 255.
    auto sample = [&](size_t i) -> uint8_t {
        if (depth == 8)
            return in[i];
        if (depth == 16)
            return sample16(i);
        return (in[i >> 3] & (0x80 >> (i & 7))) ? 0 : 255; // 1 is black
    };
    // Grey fills all three bytes, and RGB reads three interleaved samples per pixel. A
    // single-colour pass writes only its own byte and leaves the bytes from other passes alone.
    for (int32_t x = 0; x < width_; ++x) {
        uint8_t* px = out + size_t(x) * 3;
        if (fmt == sane::FrameGray) {
            const uint8_t g = sample(size_t(x));
            px[0] = px[1] = px[2] = g;
        } else if (fmt == sane::FrameRgb) {
            for (int c = 0; c < 3; ++c)
                px[c] = sample(size_t(x) * 3 + size_t(c));
        } else {
            px[fmt - sane::FrameRed] = sample(size_t(x));
        }
    }
}

// Bytes are copied into line_ until it is full, then stored as a row. A piece may end mid-line,
// and the rest waits in line_ for the next call. With bytes_per_line 300 and a 65,536-byte read,
// 218 rows are stored and 136 bytes wait.
bool TSaneFrameAssembler::AddData(const uint8_t* Data, size_t Size, std::string& Error)
{
    if (!inFrame_) {
        Error = Text("IDS_11");
        return false;
    }
    const size_t bpl = line_.size();
    while (Size > 0) {
        const size_t take = std::min(Size, bpl - lineFill_);
        std::memcpy(line_.data() + lineFill_, Data, take);
        lineFill_ += take;
        Data += take;
        Size -= take;
        // received_ counts every accepted byte, whether or not it completes a line, for the
        // progress callback.
        received_ += int64_t(take);
        if (lineFill_ < bpl)
            break;
        lineFill_ = 0;
        // A known height caps the rows, so an extra line is refused before it is stored.
        if (height_ >= 0 && row_ >= height_) {
            Error = Text("IDS_11");
            return false;
        }
        if (height_ < 0) {
            // Lines not announced: the picture grows, within the budget.
            if (int64_t(rows_ + 1) * width_ > maxPixels_) {
                Error = Text("IDS_9");
                return false;
            }
            // rgb_ grows by one zeroed row before StoreLine writes into it, and rows_ follows the
            // growth.
            rgb_.resize(size_t(rows_ + 1) * size_t(width_) * 3, 0);
            ++rows_;
        }
        StoreLine();
        ++row_;
    }
    return true;
}

bool TSaneFrameAssembler::EndFrame(std::string& Error)
{
    if (!inFrame_) {
        Error = Text("IDS_10");
        return false;
    }
    // inFrame_ is cleared first, so a failed frame can take no more data.
    inFrame_ = false;
    // A frame with no rows, or with part of a line still in line_, is short.
    if (lineFill_ != 0 || row_ == 0) {
        Error = Text("IDS_10");
        return false;
    }
    if (height_ >= 0 && row_ != height_) {
        Error = Text("IDS_10");
        return false;
    }
    if (height_ < 0)
        height_ = row_; // later passes must send as many lines
    return true;
}

// A three-pass scan is complete only when all three channels and the last frame have arrived. A
// height that is 0 or unknown means no rows arrived.
bool TSaneFrameAssembler::Complete() const
{
    if (inFrame_ || !last_ || height_ <= 0)
        return false;
    return sawGrey_ || sawRgb_ || (channels_[0] && channels_[1] && channels_[2]);
}

// Returns a null image until Complete holds, and also when Qt cannot allocate the picture.
QImage TSaneFrameAssembler::Result() const
{
    if (!Complete())
        return QImage();
    QImage img(width_, height_, QImage::Format_RGB888);
    if (img.isNull())
        return img;
    // Rows are copied one at a time because QImage pads each scan line to a multiple of four
    // bytes, while rgb_ rows are exactly width * 3 bytes.
    for (int32_t y = 0; y < height_; ++y)
        std::memcpy(img.scanLine(y), rgb_.data() + size_t(y) * size_t(width_) * 3, size_t(width_) * 3);
    return img;
}

// ---- the scanner -------------------------------------------------------------------------------

std::string TScannerSource::LibraryName = "libsane.so.1";

// Vendor and Model are joined by a space when both are present, and without either the bare Name
// is the label. Vendor "Vend", model "M1" and name "dev0" give "Vend M1 (dev0)".
std::string TScanDevice::Label() const
{
    std::string s = Vendor;
    if (!Model.empty())
        s += (s.empty() ? "" : " ") + Model;
    if (s.empty())
        return Name;
    return s + " (" + Name + ")";
}

TScannerSource::TScannerSource() = default;

TScannerSource::TScannerSource(const TSaneApi& Api) : api_(Api), given_(true) {}

// exit is called only after a successful init. The library handle is closed after it, since exit
// lives in that library.
TScannerSource::~TScannerSource()
{
    if (started_ && api_.exit)
        api_.exit();
    if (library_)
        dlclose(library_);
}

// Once init has succeeded, later calls simply return true. With given entry points nothing is
// loaded; otherwise dlopen is tried on each call until it succeeds. A library that lacks any
// required symbol fails with the same error as a missing library.
bool TScannerSource::Open()
{
    if (started_)
        return true;
    if (!given_ && !library_) {
        library_ = dlopen(LibraryName.c_str(), RTLD_NOW | RTLD_LOCAL);
        if (library_) {
            auto sym = [&](auto& f, const char* name) {
                // Each dlsym result is cast to the exact type of the field it fills. A missing
                // symbol leaves nullptr.
                f = reinterpret_cast<std::remove_reference_t<decltype(f)>>(dlsym(library_, name));
            };
            sym(api_.init, "sane_init");
            sym(api_.exit, "sane_exit");
            sym(api_.get_devices, "sane_get_devices");
            sym(api_.open, "sane_open");
            sym(api_.close, "sane_close");
            sym(api_.get_option_descriptor, "sane_get_option_descriptor");
            sym(api_.control_option, "sane_control_option");
            sym(api_.get_parameters, "sane_get_parameters");
            sym(api_.start, "sane_start");
            sym(api_.read, "sane_read");
            sym(api_.cancel, "sane_cancel");
            sym(api_.strstatus, "sane_strstatus");
        }
    }
    if (!api_.Complete()) {
        error_ = Text("IDS_1");
        return false;
    }
    // The version word is not used further, and no authorisation callback is passed.
    sane::Int version = 0;
    const sane::Status s = api_.init(&version, nullptr);
    if (s != sane::StatusGood) {
        error_ = Arg(Text("IDS_3"), StatusText(s));
        return false;
    }
    started_ = true;
    return true;
}

// Uses the library's own text when there is one and falls back to the number, so status 9 without
// strstatus becomes "SANE 9".
std::string TScannerSource::StatusText(sane::Status s) const
{
    if (api_.strstatus) {
        const char* t = api_.strstatus(s);
        if (t && *t)
            return t;
    }
    return "SANE " + std::to_string(int(s));
}

std::vector<TScanDevice> TScannerSource::Devices()
{
    std::vector<TScanDevice> out;
    if (!Open())
        return out;
    const sane::Device** list = nullptr;
    // A local_only of 0 asks for network devices as well as local ones.
    const sane::Status s = api_.get_devices(&list, 0);
    if (s != sane::StatusGood) {
        error_ = Arg(Text("IDS_3"), StatusText(s));
        return out;
    }
    auto str = [](const char* p) { return p ? std::string(p) : std::string(); };
    // At most 1000 entries are read. Entries without a name are skipped, since the name is what
    // open needs. A missing vendor, model or type becomes an empty string.
    for (size_t i = 0; list && list[i] && i < 1000; ++i) {
        if (!list[i]->name || !*list[i]->name)
            continue;
        out.push_back({str(list[i]->name), str(list[i]->vendor), str(list[i]->model), str(list[i]->type)});
    }
    // An empty list also sets LastError, even when the library call itself succeeded.
    if (out.empty())
        error_ = Text("IDS_2");
    return out;
}

namespace {
// The option "mode" of an open device, by number; -1 when it has none.
int32_t ModeOption(const TSaneApi& api, sane::Handle h, const sane::OptionDescriptor*& d)
{
    // Option 0 holds the number of options, so the search starts at 1 and stops at 10,000. d is
    // left at the last descriptor looked at; callers use it only when a number is returned, and
    // then it is the mode descriptor.
    sane::Int count = 0;
    const sane::OptionDescriptor* d0 = api.get_option_descriptor(h, 0);
    if (!d0 || d0->type != sane::TypeInt ||
        api.control_option(h, 0, sane::ActionGetValue, &count, nullptr) != sane::StatusGood)
        return -1;
    for (sane::Int i = 1; i < std::min<sane::Int>(count, 10000); ++i) {
        d = api.get_option_descriptor(h, i);
        if (d && d->name && std::strcmp(d->name, "mode") == 0 && d->type == sane::TypeString && d->size > 0 &&
            d->constraint_type == sane::ConstraintStringList && d->constraint.string_list)
            return i;
    }
    return -1;
}
} // namespace

// The device is opened only to read the list and is closed again. At most 100 modes are taken.
std::vector<std::string> TScannerSource::Modes(const std::string& Device)
{
    std::vector<std::string> out;
    if (!Open())
        return out;
    sane::Handle h = nullptr;
    if (api_.open(Device.c_str(), &h) != sane::StatusGood || !h)
        return out;
    const sane::OptionDescriptor* d = nullptr;
    if (ModeOption(api_, h, d) >= 0)
        for (size_t i = 0; d->constraint.string_list[i] && i < 100; ++i)
            out.emplace_back(d->constraint.string_list[i]);
    api_.close(h);
    return out;
}

// The value is written as a zero-filled buffer of the option's full size. A mode needs room for
// its terminating byte, so "Color" needs a size of 6 or more.
bool TScannerSource::SetMode(sane::Handle h, const std::string& Mode)
{
    const sane::OptionDescriptor* d = nullptr;
    const int32_t opt = ModeOption(api_, h, d);
    if (opt < 0)
        return true; // a device without modes scans as it can
    if (Mode.size() + 1 > size_t(d->size))
        return false;
    std::vector<char> value(size_t(d->size), 0);
    std::memcpy(value.data(), Mode.data(), Mode.size());
    return api_.control_option(h, opt, sane::ActionSetValue, value.data(), nullptr) == sane::StatusGood;
}

// Every path after a successful open goes through Closer, which cancels and closes the device,
// even on success. Frames are read until one is marked last, and each frame gets its own start and
// get_parameters call, as multi-pass devices need.
TScanStatus TScannerSource::Acquire(const std::string& Device, const std::string& Mode, QImage& Out,
                                    const TScanProgress& Progress)
{
    if (!Open())
        return TScanStatus::NoLibrary;
    sane::Handle h = nullptr;
    sane::Status s = api_.open(Device.c_str(), &h);
    if (s != sane::StatusGood || !h) {
        error_ = QString::fromStdString(Text("IDS_4"))
                     .arg(QString::fromStdString(Device), QString::fromStdString(StatusText(s)))
                     .toStdString();
        return TScanStatus::NoDevice;
    }
    struct Closer {
        const TSaneApi& api;
        sane::Handle h;
        ~Closer()
        {
            api.cancel(h);
            api.close(h);
        }
    } closer{api_, h};
    // An empty Mode leaves the device's own setting untouched.
    if (!Mode.empty() && !SetMode(h, Mode)) {
        error_ = Arg(Text("IDS_5"), Mode);
        return TScanStatus::Failed;
    }
    TSaneFrameAssembler frames;
    std::vector<uint8_t> buf(ReadChunk);
    std::string why;
    for (;;) {
        s = api_.start(h);
        if (s == sane::StatusCancelled)
            return TScanStatus::Cancelled;
        if (s != sane::StatusGood) {
            error_ = Arg(Text("IDS_5"), StatusText(s));
            return TScanStatus::Failed;
        }
        sane::Parameters p{};
        s = api_.get_parameters(h, &p);
        if (s != sane::StatusGood) {
            error_ = Arg(Text("IDS_5"), StatusText(s));
            return TScanStatus::Failed;
        }
        if (!frames.BeginFrame(p, why)) {
            error_ = Arg(Text("IDS_6"), why);
            return TScanStatus::Failed;
        }
        int64_t empty = 0;
        for (;;) {
            // The callback is asked before each read, so a cancel stops the scan within one read.
            if (Progress && !Progress(frames.ReceivedBytes(), frames.ExpectedBytes()))
                return TScanStatus::Cancelled;
            sane::Int n = 0;
            s = api_.read(h, buf.data(), sane::Int(buf.size()), &n);
            if (s == sane::StatusEof)
                break;
            if (s == sane::StatusCancelled)
                return TScanStatus::Cancelled;
            if (s != sane::StatusGood) {
                error_ = Arg(Text("IDS_5"), StatusText(s));
                return TScanStatus::Failed;
            }
            // A length outside 0 to the buffer size is refused before any byte is used.
            if (n < 0 || size_t(n) > buf.size()) {
                error_ = Arg(Text("IDS_6"), Text("IDS_11"));
                return TScanStatus::Failed;
            }
            // Reads that return nothing are retried. More than a million in a row end the scan,
            // and any data resets the count.
            if (n == 0) {
                if (++empty > MaxEmptyReads) {
                    error_ = Arg(Text("IDS_5"), Text("IDS_18"));
                    return TScanStatus::Failed;
                }
                continue;
            }
            empty = 0;
            if (!frames.AddData(buf.data(), size_t(n), why)) {
                error_ = Arg(Text("IDS_6"), why);
                return TScanStatus::Failed;
            }
        }
        if (!frames.EndFrame(why)) {
            error_ = Arg(Text("IDS_6"), why);
            return TScanStatus::Failed;
        }
        // The last_frame flag of this frame's parameters ends the acquisition; otherwise the next
        // pass is started.
        if (p.last_frame)
            break;
    }
    QImage img = frames.Result();
    if (img.isNull()) {
        error_ = Arg(Text("IDS_6"), Text("IDS_10"));
        return TScanStatus::Failed;
    }
    // A final call with done equal to total lets the progress display reach its end.
    if (Progress)
        Progress(frames.ReceivedBytes(), frames.ReceivedBytes());
    // Out is written only here, so it keeps its old picture for every other result.
    Out = img;
    return TScanStatus::Ok;
}

// ---- the command -------------------------------------------------------------------------------

namespace {

// The widgets belong to dlg through their parents and layouts, and are destroyed with it. Changing
// the device reopens that device to list its modes, and "Color" or "Colour" is preselected when
// offered. A device without modes leaves the mode box empty and disabled, and the empty text then
// makes Acquire keep the device's own mode.
bool ChooseInDialog(QWidget* Parent, TScannerSource& Source, const std::vector<TScanDevice>& Devices,
                    size_t& Device, std::string& Mode)
{
    QDialog dlg(Parent);
    dlg.setWindowTitle(QText("IDS_12"));
    auto* form = new QFormLayout;
    auto* devices = new QComboBox(&dlg);
    devices->setObjectName("ScanDevice");
    for (const auto& d : Devices)
        devices->addItem(QString::fromStdString(d.Label()));
    auto* modes = new QComboBox(&dlg);
    modes->setObjectName("ScanMode");
    auto fillModes = [&](int i) {
        modes->clear();
        if (i < 0 || size_t(i) >= Devices.size())
            return;
        const auto list = Source.Modes(Devices[size_t(i)].Name);
        int pick = -1;
        for (const auto& m : list) {
            modes->addItem(QString::fromStdString(m));
            if (pick < 0 && (m == "Color" || m == "Colour"))
                pick = modes->count() - 1;
        }
        if (pick >= 0)
            modes->setCurrentIndex(pick);
        modes->setEnabled(modes->count() > 0);
    };
    // The items were added before this connection, so filling the device box does not run
    // fillModes. The explicit call below fills the modes of the first device.
    QObject::connect(devices, qOverload<int>(&QComboBox::currentIndexChanged), &dlg, fillModes);
    fillModes(0);
    form->addRow(QText("IDS_13"), devices);
    form->addRow(QText("IDS_14"), modes);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &dlg);
    buttons->button(QDialogButtonBox::Ok)->setText(QText("IDS_19"));
    buttons->button(QDialogButtonBox::Cancel)->setText(QText("IDS_16"));
    QObject::connect(buttons, &QDialogButtonBox::accepted, &dlg, &QDialog::accept);
    QObject::connect(buttons, &QDialogButtonBox::rejected, &dlg, &QDialog::reject);
    auto* v = new QVBoxLayout(&dlg);
    v->addLayout(form);
    v->addWidget(buttons);
    dlg.setMinimumWidth(380);
    // Cancel, or no device selected, returns false and leaves Device and Mode unchanged.
    if (dlg.exec() != QDialog::Accepted || devices->currentIndex() < 0)
        return false;
    Device = size_t(devices->currentIndex());
    Mode = modes->currentText().toStdString();
    return true;
}

// Failures are shown as warnings under the same title as the choice dialog.
void ScanMessage(const std::string& Text)
{
    platform::Dialogs().MessageBox(Text, resources::MessageText("Scanner", "IDS_12"), platform::mkWarning,
                                   platform::mbOK);
}

} // namespace

// Can be replaced so the choice runs without a dialog. An empty function makes ScanPicture return
// false.
std::function<bool(QWidget*, TScannerSource&, const std::vector<TScanDevice>&, size_t&, std::string&)>
    ChooseScanDevice = ChooseInDialog;

// A failure to list devices, a refused choice or an index outside the list each end without
// scanning. Failures are reported, but a cancellation is not.
bool ScanPicture(QWidget* Parent, TScannerSource& Source, QImage& Out)
{
    const auto devices = Source.Devices();
    if (devices.empty()) {
        ScanMessage(Source.LastError());
        return false;
    }
    size_t index = 0;
    std::string mode;
    if (!ChooseScanDevice || !ChooseScanDevice(Parent, Source, devices, index, mode) || index >= devices.size())
        return false;
    // The bar runs from 0 to 1000 and stays at 999 at most until reset, since by default
    // QProgressDialog resets itself on reaching its maximum. With total 4,000,000 and done
    // 1,000,000 it shows 250.
    QProgressDialog progress(QText("IDS_15"), QText("IDS_16"), 0, 1000, Parent);
    progress.setWindowTitle(QText("IDS_17"));
    progress.setWindowModality(Qt::WindowModal);
    progress.setMinimumDuration(300);
    progress.setValue(0);
    const TScanStatus s = Source.Acquire(devices[index].Name, mode, Out, [&](int64_t done, int64_t total) {
        if (total > 0)
            progress.setValue(int(std::min<int64_t>(999, done * 1000 / total)));
        // Events are processed inside the callback so the window repaints and its cancel button
        // works while the acquisition runs on this thread.
        QApplication::processEvents();
        return !progress.wasCanceled();
    });
    progress.reset();
    if (s == TScanStatus::Ok)
        return true;
    if (s != TScanStatus::Cancelled)
        ScanMessage(Source.LastError());
    return false;
}

// Uses a new source that loads the library for this one scan and unloads it when it goes out of
// scope.
bool ScanPicture(QWidget* Parent, QImage& Out)
{
    TScannerSource source;
    return ScanPicture(Parent, source, Out);
}

} // namespace yarn
