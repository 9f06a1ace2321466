#pragma once
// TScannerSource: pictures from a scanner through SANE. The library
// "libsane.so.1" is opened with dlopen when a scan is asked for, so the program
// runs (and says so clearly) where it is not installed. The frames a device
// sends (RGB, grey, or one pass per colour) are assembled into one 24-bit
// picture; every frame's geometry is checked before any memory is taken.
//
// ScanPicture is the whole command of the wizards: the device and colour-mode
// choice, the acquisition with a progress window and its cancel button, and
// the messages when there is no library, no device or a broken frame.
#include <QImage>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

class QWidget;

namespace yarn {

// ---- the SANE interface (version 1), as its standard declares it ---------------------
namespace sane {
using Word = int32_t;
using Int = int32_t;
using Bool = int32_t;
using Handle = void*;
using Byte = uint8_t;
enum Status : int32_t {
    StatusGood = 0,
    StatusUnsupported,
    StatusCancelled,
    StatusDeviceBusy,
    StatusInval,
    StatusEof,
    StatusJammed,
    StatusNoDocs,
    StatusCoverOpen,
    StatusIoError,
    StatusNoMem,
    StatusAccessDenied
};
enum Frame : int32_t { FrameGray = 0, FrameRgb, FrameRed, FrameGreen, FrameBlue };
enum ValueType : int32_t { TypeBool = 0, TypeInt, TypeFixed, TypeString, TypeButton, TypeGroup };
enum ConstraintType : int32_t { ConstraintNone = 0, ConstraintRange, ConstraintWordList, ConstraintStringList };
enum Action : int32_t { ActionGetValue = 0, ActionSetValue, ActionSetAuto };
struct Device {
    const char* name;
    const char* vendor;
    const char* model;
    const char* type;
};
struct Parameters {
    Int format; // Frame
    Bool last_frame;
    Int bytes_per_line;
    Int pixels_per_line;
    Int lines; // -1: not known before the end
    Int depth;
};
struct Range {
    Word min, max, quant;
};
struct OptionDescriptor {
    const char* name;
    const char* title;
    const char* desc;
    Int type;
    Int unit;
    Int size;
    Int cap;
    Int constraint_type;
    union {
        const char* const* string_list;
        const Word* word_list;
        const Range* range;
    } constraint;
};
using AuthCallback = void (*)(const char* resource, char* username, char* password);
} // namespace sane

// The library's entry points. Tests fill one with stand-ins.
struct TSaneApi {
    sane::Status (*init)(sane::Int* version, sane::AuthCallback authorize) = nullptr;
    void (*exit)() = nullptr;
    sane::Status (*get_devices)(const sane::Device*** list, sane::Bool local_only) = nullptr;
    sane::Status (*open)(const char* name, sane::Handle* handle) = nullptr;
    void (*close)(sane::Handle handle) = nullptr;
    const sane::OptionDescriptor* (*get_option_descriptor)(sane::Handle handle, sane::Int option) = nullptr;
    sane::Status (*control_option)(sane::Handle handle, sane::Int option, sane::Int action, void* value,
                                   sane::Int* info) = nullptr;
    sane::Status (*get_parameters)(sane::Handle handle, sane::Parameters* params) = nullptr;
    sane::Status (*start)(sane::Handle handle) = nullptr;
    sane::Status (*read)(sane::Handle handle, sane::Byte* data, sane::Int max_length, sane::Int* length) = nullptr;
    void (*cancel)(sane::Handle handle) = nullptr;
    const char* (*strstatus)(sane::Status status) = nullptr;
    bool Complete() const;
};

// ---- frame assembly ----------------------------------------------------------------------
// Receives the frames of one acquisition and builds a 24-bit picture
// (QImage::Format_RGB888). Grey frames (depth 1, 8 or 16) give grey pixels, 1
// standing for black at depth 1; RGB frames (depth 8 or 16) their colours;
// red, green and blue frames fill their channel of the same picture. 16-bit
// samples keep their high byte (native byte order, as SANE sends them).
class TSaneFrameAssembler {
public:
    // Pixels a picture may hold; by default the budget of Qt's picture readers.
    explicit TSaneFrameAssembler(int64_t MaxPixels = 0);
    // Checks a frame's parameters against the picture so far; false with
    // Error set when they cannot be used (nothing is allocated then).
    bool BeginFrame(const sane::Parameters& Params, std::string& Error);
    // Bytes of the current frame, in any pieces. False when the frame sends
    // more than it announced or the picture would leave the budget.
    bool AddData(const uint8_t* Data, size_t Size, std::string& Error);
    // The current frame has ended; false when it was short (a line not
    // complete, fewer lines than announced).
    bool EndFrame(std::string& Error);
    // True after the last frame, with every channel of a three-pass scan.
    bool Complete() const;
    QImage Result() const;
    // Bytes expected of the whole acquisition so far (0 when unknown) and received.
    int64_t ExpectedBytes() const { return expected_; }
    int64_t ReceivedBytes() const { return received_; }

private:
    void StoreLine();
    int64_t maxPixels_;
    sane::Parameters frame_{};
    bool inFrame_ = false;
    bool last_ = false;
    bool sawGrey_ = false, sawRgb_ = false;
    bool channels_[3] = {false, false, false};
    int32_t width_ = 0;
    int32_t height_ = -1; // -1: not fixed yet
    int32_t row_ = 0;     // of the current frame
    std::vector<uint8_t> line_;
    size_t lineFill_ = 0;
    std::vector<uint8_t> rgb_; // width x 3 bytes per row
    int32_t rows_ = 0;          // rows in rgb_
    int64_t expected_ = 0, received_ = 0;
};

// ---- the scanner -------------------------------------------------------------------------------
struct TScanDevice {
    std::string Name;   // what the library opens
    std::string Vendor, Model, Type;
    std::string Label() const; // "Vendor Model (Name)"
};

enum class TScanStatus { Ok, Cancelled, NoLibrary, NoDevice, Failed };

// Called with the bytes received and expected (0 when not known); false cancels.
using TScanProgress = std::function<bool(int64_t Done, int64_t Total)>;

class TScannerSource {
public:
    // The library is looked for under this name (tests point it elsewhere).
    static std::string LibraryName;

    TScannerSource();                           // loads LibraryName on first use
    explicit TScannerSource(const TSaneApi& Api); // uses the given entry points
    ~TScannerSource();
    TScannerSource(const TScannerSource&) = delete;
    TScannerSource& operator=(const TScannerSource&) = delete;

    // Loads and starts the library; false (LastError set) without it.
    bool Open();
    // The devices; empty (LastError set) when there is none or no library.
    std::vector<TScanDevice> Devices();
    // The colour modes the device offers ("Color", "Gray", ...); empty when it
    // has no mode option or cannot be opened.
    std::vector<std::string> Modes(const std::string& Device);
    // Scans from Device in Mode ("" keeps the device's mode) into Out (24-bit);
    // Out is left alone unless the result is Ok.
    TScanStatus Acquire(const std::string& Device, const std::string& Mode, QImage& Out,
                        const TScanProgress& Progress = nullptr);
    // The reason of the last failure, in the active language.
    const std::string& LastError() const { return error_; }

private:
    bool SetMode(sane::Handle h, const std::string& Mode);
    std::string StatusText(sane::Status s) const;
    TSaneApi api_;
    void* library_ = nullptr;
    bool given_ = false;
    bool started_ = false;
    std::string error_;
};

// The wizards' scan command: device and mode choice, acquisition with progress
// and cancel, messages. True with Out set when a picture arrived.
bool ScanPicture(QWidget* Parent, QImage& Out);
// Same with a given source (tests).
bool ScanPicture(QWidget* Parent, TScannerSource& Source, QImage& Out);
// The choice of ScanPicture; tests replace it. Given the devices, sets the
// index of the chosen one and the mode; false when the user cancels.
extern std::function<bool(QWidget* Parent, TScannerSource& Source, const std::vector<TScanDevice>& Devices,
                          size_t& Device, std::string& Mode)>
    ChooseScanDevice;

} // namespace yarn
