/*
 * Lists and reads the pictures the wizards take in. PictureFileFilters builds the open-dialog
 * lines from the fixed kinds Qt reports readable, plus every readable design format, with an
 * all-kinds line first. ReadPictureFile sends design-format extensions to the design loader and
 * everything else to QImageReader, refusing pictures above PictureFileBudget pixels. Failures come
 * back as a message naming the file and the reason.
 */
#include "yarn/WizardPicture.h"

#include "data/DesignFormats.h"
#include "resources/Messages.h"

#include <QFileInfo>
#include <QImageReader>

#include <algorithm>
#include <set>

namespace yarn {

namespace {

QString QText(const char* id) { return QString::fromStdString(resources::MessageText("Scanner", id)); }

struct TKind {
    const char* Name;
    std::vector<const char*> Extensions;
};

// The kinds named in the filter, when Qt can read them here.
const std::vector<TKind>& Kinds()
{
    static const std::vector<TKind> kinds = {
        {"BMP / DIB", {"bmp", "dib"}},      {"PNG", {"png"}},   {"JPEG", {"jpg", "jpeg", "jpe", "jfif"}},
        {"TIFF", {"tif", "tiff"}},          {"GIF", {"gif"}},   {"PBM / PGM / PPM", {"pbm", "pgm", "ppm", "pnm"}},
        {"ICO / CUR", {"ico", "cur"}},      {"TGA", {"tga"}},
    };
    return kinds;
}

std::string Lower(std::string s)
{
    // The cast to unsigned char keeps tolower defined for bytes above 127.
    std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    return s;
}

} // namespace

int64_t PictureFileBudget()
{
    const int64_t mb = QImageReader::allocationLimit();
    // The reader's limit is in megabytes; the budget is pixels at 4 bytes each. Example: 128 MB
    // gives 33554432 pixels; with no limit (0) the budget is 64 × 2^20 = 67108864 pixels.
    return mb > 0 ? (mb << 20) / 4 : int64_t(64) << 20;
}

std::vector<platform::TFileFilter> PictureFileFilters()
{
    std::set<std::string> readable;
    // Format names are lowercased to match the lowercase extensions below.
    for (const QByteArray& f : QImageReader::supportedImageFormats())
        readable.insert(Lower(f.toStdString()));
    std::vector<platform::TFileFilter> lines;
    std::string all;
    // A kind with no readable extension gets no line, while all collects every accepted pattern.
    auto add = [&](const std::string& name, const std::vector<std::string>& exts) {
        std::string pats;
        for (const auto& e : exts) {
            pats += (pats.empty() ? "" : ";") + std::string("*.") + e;
            all += (all.empty() ? "" : ";") + std::string("*.") + e;
        }
        if (!pats.empty())
            lines.push_back({name, pats});
    };
    for (const auto& k : Kinds()) {
        std::vector<std::string> exts;
        for (const char* e : k.Extensions)
            if (readable.count(e) || (std::string(e) == "dib" && readable.count("bmp")) ||
                (std::string(e) == "jpe" && readable.count("jpg")) || (std::string(e) == "jfif" && readable.count("jpg")))
                exts.push_back(e);
        add(k.Name, exts);
    }
    for (const auto& f : data::DesignFormats()) {
        if (!f.Read)
            continue;
        add(f.Name, data::DesignFormatExtensions(f));
    }
    // The all-kinds line goes first, holding every pattern of the lines after it.
    lines.insert(lines.begin(), {QText("IDS_30").toStdString(), all});
    return lines;
}

bool ReadPictureFile(const std::string& FileName, QImage& Out, std::string& Error)
{
    const QString name = QString::fromStdString(FileName);
    const QFileInfo info(name);
    auto fail = [&](const QString& why) {
        Error = QText("IDS_31").arg(info.fileName(), why).toStdString();
        return false;
    };
    if (!info.isFile() || !info.isReadable())
        return fail(QText("IDS_33"));
    const std::string ext = Lower(info.suffix().toStdString());
    // A design-format extension decides by name alone; other files are recognised by content.
    if (!ext.empty() && data::FindDesignFormatByExtension(ext)) {
        QImage img;
        data::TDesignPictureParams params;
        std::string why;
        if (!data::LoadDesignPicture(FileName, img, params, false, why) || img.isNull())
            return fail(QString::fromStdString(why));
        Out = img;
        return true;
    }
    QImageReader reader(name);
    reader.setDecideFormatFromContent(true);
    const QSize size = reader.size();
    // The header size is checked before decoding, so a huge picture is refused without being
    // allocated.
    if (size.isValid() && int64_t(size.width()) * size.height() > PictureFileBudget())
        return fail(QText("IDS_32").arg(size.width()).arg(size.height()));
    QImage img = reader.read();
    if (img.isNull())
        return fail(reader.errorString());
    // Checked again after decoding, for files whose header gave no size.
    if (int64_t(img.width()) * img.height() > PictureFileBudget())
        return fail(QText("IDS_32").arg(img.width()).arg(img.height()));
    Out = img;
    return true;
}

} // namespace yarn
