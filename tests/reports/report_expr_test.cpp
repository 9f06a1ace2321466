// Expressions of memo texts against the values the classic functions give.

#include "reports/engine/frxExpr.h"

#include <QDateTime>

#include <gtest/gtest.h>

using namespace frx;

namespace {
// Evaluates one expression with a context that knows a single variable, Count = 12 (matched
// without regard to case), and a single field, frxArticle."Colorway" = "Navy". Any other name
// makes the callbacks return false, and the parsed expression is evaluated and turned into text.
QString Eval(const QString& text)
{
    TfrxExprContext c;
    c.Variable = [](const QString& name, QVariant& v) {
        if (name.compare(QLatin1String("Count"), Qt::CaseInsensitive) == 0) {
            v = 12;
            return true;
        }
        return false;
    };
    c.Field = [](const QString& ds, const QString& f, QVariant& v) {
        if (ds == QLatin1String("frxArticle") && f == QLatin1String("Colorway")) {
            v = QStringLiteral("Navy");
            return true;
        }
        return false;
    };
    return ValueToText(EvaluateExpression(*ParseExpression(text), c));
}
} // namespace

// Worked cases: div cuts toward zero, so -7 div 2 is -3. "and" on integers works bit by bit: 6
// (110) and 3 (011) give 2 (010). Round takes the even neighbour at .5, so 2.5 gives 2, 3.5 gives
// 4 and -2.5 gives -2.
TEST(ReportExpressions, ValuesAsTheClassicFunctionsGiveThem)
{
    const struct {
        const char* expr;
        const char* want;
    } cases[] = {
        {"1 + 2 * 3", "7"},
        {"(1 + 2) * 3", "9"},
        {"7 div 2", "3"},
        {"-7 div 2", "-3"},
        {"7 mod 3", "1"},
        {"7 / 2", "3.5"},
        {"1 / 3", "0.333333333333333"},
        {"'it''s' + ' ' + 'ok'", "it's ok"},
        {"'n=' + 5", "n=5"},
        {"2 < 3", "True"},
        {"'abc' < 'abd'", "True"},
        {"2 <> 2", "False"},
        {"not (1 > 2)", "True"},
        {"(1 < 2) and (3 < 2)", "False"},
        {"(1 < 2) or (3 < 2)", "True"},
        {"6 and 3", "2"},
        {"count * 2", "24"},
        {"<frxArticle.\"Colorway\">", "Navy"},
        {"IIF(Count > 10, 'many', 'few')", "many"},
        {"Copy('abcdef', 2, 3)", "bcd"},
        {"Copy('abc', 3, 10)", "c"},
        {"Copy('abc', 9, 1)", ""},
        {"UpperCase('Chaîne')", "CHAÎNE"},
        {"IntToStr(42)", "42"},
        {"FloatToStr(0.1)", "0.1"},
        {"FloatToStr(1e20)", "1E20"},
        {"FloatToStr(0.00001)", "1E-5"},
        {"FloatToStr(2.5)", "2.5"},
        {"Round(2.5)", "2"},
        {"Round(3.5)", "4"},
        {"Round(-2.5)", "-2"},
        {"Trunc(-2.7)", "-2"},
        {"FormatFloat('0.00', 3.14159)", "3.14"},
        {"FormatFloat('#,##0.0', 1234567.89)", "1,234,567.9"},
        {"FormatFloat('0', 0.4)", "0"},
        {"FormatFloat('#.##', 0.5)", ".5"},
        {"FormatFloat('000', 7)", "007"},
        {"FormatFloat('0.00', -0.001)", "0.00"},
        {"FormatFloat('0.0;(0.0)', -2)", "(2.0)"},
        {"FormatFloat('0.00E+00', 12345)", "1.23E+04"},
        {"FormatFloat('\"L=\"0.0', 50)", "L=50.0"},
        {"FormatDateTime('yyyy-mm-dd hh:nn:ss', 45000.75)", "2023-03-15 18:00:00"},
        {"FormatDateTime('d/m/yy', 45000)", "15/3/23"},
    };
    // In FormatDateTime the whole part of the number counts days and the fraction is the time of
    // day; 0.75 of a day is 18:00:00.
    for (const auto& c : cases)
        EXPECT_EQ(Eval(QString::fromUtf8(c.expr)), QString::fromUtf8(c.want)) << c.expr;
}

TEST(ReportExpressions, MalformedAndHostileExpressionsFailCleanly)
{
    // Each input fails either when parsed or when evaluated: a syntax error, division by zero, 'x'
    // * 2, an unknown name, IntToStr of a fraction, or a product too large for a float. Every case
    // must throw EfrxError rather than return a value.
    for (const char* bad : {"", "1 +", "(1", "'open", "1 2", "Copy(", "<a.\"b\"", "2 ** 3", "@", "1 div 0", "1 / 0",
                            "'x' * 2", "Nothing", "IntToStr(2.5)", "9223372036854775807 * 9223372036854775807 * 1e308"}) {
        EXPECT_THROW(Eval(QString::fromLatin1(bad)), EfrxError) << bad;
    }
    // Deep nesting stops at a limit instead of exhausting the stack.
    EXPECT_THROW(Eval(QString(100000, QLatin1Char('(')) + QLatin1Char('1')), EfrxError);
    // A chain of 5000 unary minus signs also reaches the nesting limit, so the limit covers prefix
    // operators as well as parentheses.
    EXPECT_THROW(Eval(QString(5000, QLatin1Char('-')) + QLatin1Char('1')), EfrxError);
}

TEST(ReportExpressions, MemoTextsCutIntoTextAndExpressions)
{
    // Brackets mark the expressions, and brackets inside a quoted string do not end one. The
    // unclosed "[open" stays literal text. The five parts are "Page ", "PAGE#", " of ", the IIF
    // call, and " [open".
    const auto parts = SplitExpressions(QStringLiteral("Page [PAGE#] of [IIF(1>0,'[x]','y')] [open"));
    ASSERT_EQ(parts.size(), 5u);
    EXPECT_EQ(parts[0].Text, QStringLiteral("Page "));
    EXPECT_TRUE(parts[1].IsExpression);
    EXPECT_EQ(parts[1].Text, QStringLiteral("PAGE#"));
    EXPECT_EQ(parts[3].Text, QStringLiteral("IIF(1>0,'[x]','y')"));
    EXPECT_EQ(parts[4].Text, QStringLiteral(" [open"));
}
