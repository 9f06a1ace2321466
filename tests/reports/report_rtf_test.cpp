// The RTF reader of the rich-text objects: the subset the heddle and density
// listings use, code pages, and hostile input.

#include "reports/engine/frxRtf.h"

#include "ReportTestSupport.h"
#include "TestSupport.h"

#include <QFile>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextFragment>

#include <gtest/gtest.h>

using namespace frx;

namespace {
QByteArray Corpus(const char* name)
{
    // Reads a file from the fuzz corpus in the source tree. A missing file fails the expectation
    // and yields empty bytes.
    QFile f(QStringLiteral(VEXO_SOURCE_DIR "/fuzz/corpus/report_rtf/") + QLatin1String(name));
    EXPECT_TRUE(f.open(QIODevice::ReadOnly));
    return f.readAll();
}

// The format of the first fragment holding text.
QTextCharFormat FormatOf(const QTextDocument& d, const QString& text)
{
    // Scans every block's fragments in document order and returns the first format whose text
    // contains the search string. When nothing matches, it records a non-fatal failure and returns
    // a default format, so the caller's checks fail instead of crashing.
    for (QTextBlock b = d.begin(); b.isValid(); b = b.next())
        for (auto it = b.begin(); !it.atEnd(); ++it)
            if (it.fragment().text().contains(text))
                return it.fragment().charFormat();
    ADD_FAILURE() << "no fragment " << text.toStdString();
    return {};
}
} // namespace

TEST(ReportRtf, ReadsTextParagraphsTabsStylesTablesAndCodePages)
{
    QTextDocument d;
    ASSERT_TRUE(ReadRtf(Corpus("heddles.rtf"), d));
    // Turkish font: \'fd \'f0 in code page 1254; \u8364 with its fallback skipped.
    EXPECT_EQ(d.toPlainText(), QString::fromUtf8("Shaft\tHeddles\n1\t120\nCafé € x ıð").replace(QString::fromUtf8("ð"), QString::fromUtf8("ğ")));
    EXPECT_EQ(d.blockCount(), 3);
    EXPECT_EQ(d.begin().blockFormat().alignment(), Qt::AlignHCenter);
    EXPECT_EQ(d.begin().next().blockFormat().alignment(), Qt::AlignLeft);
    const QTextCharFormat one = FormatOf(d, QStringLiteral("1"));
    EXPECT_EQ(one.fontWeight(), QFont::Bold);
    EXPECT_EQ(one.fontPointSize(), 10);
    EXPECT_EQ(one.fontFamilies().toStringList().value(0), QStringLiteral("Liberation Sans"));
    EXPECT_EQ(FormatOf(d, QStringLiteral("120")).foreground().color(), QColor(255, 0, 0));
    EXPECT_NE(FormatOf(d, QStringLiteral("120")).fontWeight(), QFont::Bold);
    EXPECT_TRUE(FormatOf(d, QStringLiteral("Caf")).fontItalic());
    EXPECT_TRUE(FormatOf(d, QStringLiteral(" x")).fontUnderline());
    EXPECT_EQ(FormatOf(d, QString::fromUtf8("ı")).fontFamilies().toStringList().value(0), QStringLiteral("DejaVu Sans"));
    EXPECT_EQ(FormatOf(d, QString::fromUtf8("ı")).fontPointSize(), 12);

    // Reading into the same document again replaces its content, as the plain-text check shows.
    ASSERT_TRUE(ReadRtf(Corpus("chinese.rtf"), d));
    EXPECT_EQ(d.toPlainText(), QString::fromUtf8("中文\n end"));
}

TEST(ReportRtf, HostileBytesNeverCrashOrHang)
{
    QTextDocument d;
    // Input that isn't RTF is refused and leaves the document empty. Empty input is refused too.
    EXPECT_FALSE(ReadRtf("plain text", d));
    EXPECT_TRUE(d.isEmpty());
    EXPECT_FALSE(ReadRtf(QByteArray(), d));
    const QByteArray cases[] = {
        "{\\rtf",
        "{\\rtf1 \\",
        "{\\rtf1 \\'",
        "{\\rtf1 \\'4",
        "{\\rtf1 \\u",
        "{\\rtf1 \\u-99999999999999999999 x}",
        "{\\rtf1 \\uc99999 \\u65 abc}",
        "{\\rtf1 \\fs-5 a \\fs999999999999 b \\f-3 c \\cf99 d}",
        "{\\rtf1 {\\colortbl \\red999;\\green-1;} a}",
        "{\\rtf1 {\\fonttbl {\\f0 ;}{\\f0 x;}{\\f999999999 y} a}",
        "{\\rtf1 }}}}}} text after",
        "{\\rtf1 \\u55357 \\u56832 \\u55357 x}",
        "{\\rtf1 \\abcdefghijklmnopqrstuvwxyzabcdefghijklmnopqrstuvwxyz1 x}",
    };
    // Each truncated, overflowing or out-of-range input must still be accepted.
    for (const QByteArray& c : cases)
        EXPECT_TRUE(ReadRtf(c, d)) << c.constData();
    // The document holds only the last case's text, which shows each read replaces the previous
    // content.
    EXPECT_EQ(QString(d.toPlainText()), QStringLiteral("x"));
    // Deep nesting: bounded state, linear time.
    QByteArray deep = "{\\rtf1 ";
    // The input nests 200000 brace levels on each side, which the reader must handle without
    // unbounded state or quadratic time.
    deep += QByteArray(200000, '{') + "deep" + QByteArray(200000, '}');
    EXPECT_TRUE(ReadRtf(deep, d));
    EXPECT_EQ(d.toPlainText(), QStringLiteral("deep"));
    // A surrogate pair stays, a lone half is replaced.
    ASSERT_TRUE(ReadRtf("{\\rtf1 \\u-10179?\\u-8704?|\\u-10179?}", d));
    EXPECT_EQ(d.toPlainText(), QString::fromUtf8("😀|\xEF\xBF\xBD"));
}
