/*
 * Exports a report to PDF by passing the prepared pages to WritePdf together with a callback that
 * sets the writer's creator, title and XMP metadata. XmpPacket builds that metadata from the
 * title, author, subject and creator. It stamps the creation and modification dates with the
 * current UTC time in ISO form. The title falls back from Title to the report's title and then to
 * its name.
 */
#include "reports/export/frxExport.h"

#include "reports/engine/frxReport.h"
#include "reports/export/frxExportUtils.h"

#include <QDateTime>
#include <QPdfWriter>

namespace frx {

using exportutils::XmlEscape;

namespace {

// The document's XMP packet: title, author, subject, creator tool and
// producer, and the dates.
QByteArray XmpPacket(const QString& Title, const QString& Author, const QString& Subject, const QString& Creator)
{
    // One timestamp fills both the creation and modification dates, so the two are always equal.
    const QString now = QDateTime::currentDateTimeUtc().toString(Qt::ISODate);
    QString x;
    x += QStringLiteral("<?xpacket begin=\"\xEF\xBB\xBF\" id=\"W5M0MpCehiHzreSzNTczkc9d\"?>\n");
    x += QStringLiteral("<x:xmpmeta xmlns:x=\"adobe:ns:meta/\">\n"
                        "<rdf:RDF xmlns:rdf=\"http://www.w3.org/1999/02/22-rdf-syntax-ns#\">\n"
                        "<rdf:Description rdf:about=\"\" xmlns:dc=\"http://purl.org/dc/elements/1.1/\" "
                        "xmlns:pdf=\"http://ns.adobe.com/pdf/1.3/\" xmlns:xmp=\"http://ns.adobe.com/xap/1.0/\">\n");
    x += QStringLiteral("<dc:format>application/pdf</dc:format>\n");
    // Every user-supplied value is XML-escaped before it goes into the packet.
    x += QStringLiteral("<dc:title><rdf:Alt><rdf:li xml:lang=\"x-default\">%1</rdf:li></rdf:Alt></dc:title>\n")
             .arg(XmlEscape(Title));
    x += QStringLiteral("<dc:creator><rdf:Seq><rdf:li>%1</rdf:li></rdf:Seq></dc:creator>\n").arg(XmlEscape(Author));
    x += QStringLiteral("<dc:description><rdf:Alt><rdf:li xml:lang=\"x-default\">%1</rdf:li></rdf:Alt></dc:description>\n")
             .arg(XmlEscape(Subject));
    // Creator fills both the creator tool field here and the producer field below.
    x += QStringLiteral("<xmp:CreatorTool>%1</xmp:CreatorTool>\n").arg(XmlEscape(Creator));
    x += QStringLiteral("<xmp:CreateDate>%1</xmp:CreateDate>\n<xmp:ModifyDate>%1</xmp:ModifyDate>\n").arg(now);
    x += QStringLiteral("<pdf:Producer>%1</pdf:Producer>\n").arg(XmlEscape(Creator));
    x += QStringLiteral("</rdf:Description>\n</rdf:RDF>\n</x:xmpmeta>\n<?xpacket end=\"w\"?>");
    return x.toUtf8();
}

} // namespace

bool TfrxPDFExport::DoExport(const TfrxReport& Report)
{
    // An empty Title falls back to ReportTitle, and an empty ReportTitle falls back to the
    // report's Name.
    const QString title = !Title.isEmpty() ? Title : !Report.ReportTitle.isEmpty() ? Report.ReportTitle : Report.Name;
    // The callback captures title and the export's fields by reference. Success and the message in
    // Errors both come from WritePdf.
    return Report.PreparedPages.WritePdf(
        FileName,
        [&](QPdfWriter& pdf) {
            pdf.setCreator(Creator);
            pdf.setTitle(title);
            pdf.setDocumentXmpMetadata(XmpPacket(title, Author, Subject, Creator));
        },
        Errors);
}

} // namespace frx
