// The plug-in class is compiled in, so the moc output below must build its
// static registration function.
#ifndef QT_STATICPLUGIN
#define QT_STATICPLUGIN
#endif

#include "data/DesignImagePlugin.h"

#include "data/DesignFormats.h"
#include "data/DffFormat.h"
#include "data/PaintFormats.h"
#include "data/PreviewFormats.h"

#include <QFile>
#include <QFileInfo>
#include <QImageIOHandler>
#include <QImageIOPlugin>
#include <QVariant>
#include <QtPlugin>

#include <cmath>
#include <mutex>

namespace data {

namespace {

// Only a QFile has a name; any other device passes an empty name to content detection.
std::string DeviceFileName(QIODevice* Device)
{
    if (auto* file = qobject_cast<QFile*>(Device))
        return file->fileName().toStdString();
    return {};
}

// The format of a device's bytes by their content (the device is only peeked).
const TDesignFormat* FormatByContent(QIODevice* Device)
{
    if (!Device || !Device->isReadable())
        return nullptr;
    // peek leaves the device's position where it was, so a reader made afterwards still starts at
    // the first byte; at most 4096 bytes are examined.
    const QByteArray head = Device->peek(4096);
    if (head.isEmpty())
        return nullptr;
    platform::TReadOnlyMemoryStream s(head.constData(), head.size());
    return FindDesignFormatByContent(s, DeviceFileName(Device));
}

constexpr int32_t MaxDpi = 1000000;

// Qt keeps dots per metre and a metre is 1/0.0254 inches: 3780 gives 96.012, rounded to 96. Zero
// or negative values give 0.
int32_t DotsPerMetreToDpi(int Dpm) { return Dpm > 0 ? int32_t(std::nearbyint(Dpm * 0.0254)) : 0; }

class TDesignImageHandler : public QImageIOHandler {
public:
    bool canRead() const override
    {
        // Readable only when a format is found and it has a reader; a format without one answers
        // false.
        const TDesignFormat* f = Resolve();
        return f && f->Read;
    }

    bool read(QImage* Image) override
    {
        if (!Image)
            return false;
        // A valid, non-empty scaled size asks for the format's preview read; otherwise the full
        // picture is read.
        const bool preview = scaledSize_.isValid() && !scaledSize_.isEmpty();
        if (!Parse(preview))
            return false;
        QImage img = image_;
        // A parse that succeeded without a picture is redone in full.
        if (img.isNull() && !Parse(false))
            return false;
        img = image_;
        if (img.isNull())
            return false;
        if (preview && img.size() != scaledSize_)
            img = img.scaled(scaledSize_, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
        if (!params_.Note.empty())
            img.setText("Note", QString::fromStdString(params_.Note));
        if (!params_.SecondText.empty())
            img.setText("Export", QString::fromStdString(params_.SecondText));
        // A resolution no device has is left out.
        if (params_.DpiX > 0 && params_.DpiY > 0 && params_.DpiX <= MaxDpi && params_.DpiY <= MaxDpi) {
            // The inverse of DotsPerMetreToDpi: 96 dpi gives 96 / 0.0254 = 3779.53, rounded to
            // 3780.
            img.setDotsPerMeterX(int(std::nearbyint(params_.DpiX / 0.0254)));
            img.setDotsPerMeterY(int(std::nearbyint(params_.DpiY / 0.0254)));
        }
        *Image = std::move(img);
        return true;
    }

    bool write(const QImage& Image) override
    {
        // Writing picks the format only by the format name the writer was given; there is no
        // content to detect.
        const TDesignFormat* f = FindDesignFormatByExtension(format().toStdString());
        if (!f || !f->Write || !device())
            return false;
        TDesignPictureParams p;
        p.Width = Image.width();
        p.Height = Image.height();
        p.DpiX = DotsPerMetreToDpi(Image.dotsPerMeterX());
        p.DpiY = DotsPerMetreToDpi(Image.dotsPerMeterY());
        p.Note = Image.text("Note").toStdString();
        p.SecondText = Image.text("Export").toStdString();
        // The file is built in memory first, so nothing reaches the device when the format's
        // writer fails.
        platform::TMemoryStream out;
        std::string error;
        if (!f->Write(out, Image, p, nullptr, error))
            return false;
        const auto& bytes = out.Bytes();
        // Success only when the device accepted every byte.
        return device()->write(reinterpret_cast<const char*>(bytes.data()), qint64(bytes.size())) ==
               qint64(bytes.size());
    }

    bool supportsOption(ImageOption Option) const override
    {
        // Only the full size and the scaled size are supported; every other option answers false.
        return Option == Size || Option == ScaledSize;
    }

    QVariant option(ImageOption Option) const override
    {
        if (Option == ScaledSize)
            return scaledSize_;
        if (Option != Size)
            return {};
        // A preview parse is enough here, because params_ carries the design's full size (the .dff
        // reader fills it from the header while returning only the preview).
        if (!Parse(true))
            return {};
        // A format that leaves the size at zero falls back to the size of the picture read.
        if (params_.Width > 0 && params_.Height > 0)
            return QSize(params_.Width, params_.Height);
        return image_.size();
    }

    void setOption(ImageOption Option, const QVariant& Value) override
    {
        if (Option == ScaledSize)
            scaledSize_ = Value.toSize();
    }

private:
    const TDesignFormat* Resolve() const
    {
        // The format name given to the handler wins; the bytes are examined only when no format
        // matches that name.
        if (const TDesignFormat* f = FindDesignFormatByExtension(format().toStdString()))
            return f;
        return FormatByContent(device());
    }

    // Reads the device once and runs the format's reader (Preview: what a
    // thumbnail needs); the result is kept for the next calls.
    bool Parse(bool Preview) const
    {
        // A cached result serves any preview request, but a full request only when the cache came
        // from a full parse; otherwise the parse is redone in full.
        if (parsed_ && (Preview || !parsedAsPreview_))
            return ok_;
        // The device is read once; later parses, such as a full parse after a preview one, reuse
        // bytes_.
        if (!loaded_) {
            format_ = Resolve();
            // Nothing is marked loaded or parsed on this path, so a later call tries again.
            if (!device() || !format_ || !format_->Read)
                return false;
            bytes_ = device()->readAll();
            loaded_ = true;
        }
        if (!format_)
            return false;
        platform::TReadOnlyMemoryStream s(bytes_.constData(), bytes_.size());
        QImage img;
        TDesignPictureParams p;
        error_.clear();
        // On failure image_ and params_ keep what an earlier successful parse stored; the reason
        // is left in error_.
        ok_ = format_->Read(s, img, p, nullptr, Preview, error_);
        if (ok_) {
            image_ = std::move(img);
            params_ = std::move(p);
        }
        parsed_ = true;
        // Recording the kind of parse lets a failed or preview parse be redone when the full
        // picture is asked for.
        parsedAsPreview_ = Preview;
        return ok_;
    }

    QSize scaledSize_;
    // The parse state is mutable because canRead() and option() are const yet must parse and
    // cache.
    mutable const TDesignFormat* format_ = nullptr;
    mutable QByteArray bytes_;
    mutable bool loaded_ = false;
    mutable bool parsed_ = false;
    mutable bool parsedAsPreview_ = false;
    mutable bool ok_ = false;
    mutable QImage image_;
    mutable TDesignPictureParams params_;
    mutable std::string error_;
};

} // namespace

class TDesignImagePlugin : public QImageIOPlugin {
    Q_OBJECT
    Q_PLUGIN_METADATA(IID QImageIOHandlerFactoryInterface_iid FILE "DesignImagePlugin.json")

public:
    Capabilities capabilities(QIODevice* Device, const QByteArray& Format) const override
    {
        // With a format name the answer comes from the registry alone: the capabilities are those
        // the format has routines for.
        if (!Format.isEmpty()) {
            const TDesignFormat* f = FindDesignFormatByExtension(Format.toStdString());
            if (!f)
                return {};
            Capabilities c;
            if (f->Read)
                c |= CanRead;
            if (f->Write)
                c |= CanWrite;
            return c;
        }
        // Without a name only reading is offered, and only when an open device's content matches a
        // format.
        if (Device && Device->isOpen() && FormatByContent(Device))
            return CanRead;
        return {};
    }

    QImageIOHandler* create(QIODevice* Device, const QByteArray& Format) const override
    {
        auto* handler = new TDesignImageHandler;
        handler->setDevice(Device);
        handler->setFormat(Format);
        return handler;
    }
};

} // namespace data

// The static plug-in descriptor that RegisterDesignFormats hands to Qt; its body comes from the
// moc output included below.
extern const QStaticPlugin qt_static_plugin_TDesignImagePlugin();

#include "DesignImagePlugin.moc"

namespace data {

void RegisterDesignFormats()
{
    static std::once_flag once;
    // call_once makes concurrent first calls wait for the single registration, so no format is
    // registered twice.
    std::call_once(once, [] {
        RegisterDffFormats();
        RegisterPaintFormats();
        RegisterYarnPreviewFormat();
        RegisterFabricPreviewFormats();
        // The plug-in is installed last, after the registry is filled, so its lookups see every
        // format.
        qRegisterStaticPluginFunction(qt_static_plugin_TDesignImagePlugin());
    });
}

} // namespace data
