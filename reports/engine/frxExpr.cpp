/*
 * Parses expressions into shared node trees and evaluates them against caller-supplied callbacks,
 * and it also provides the text helpers used around them. ParseExpression runs a Lexer that feeds
 * a recursive-descent Parser. EvaluateExpression walks the tree with an Evaluator, which asks the
 * TfrxExprContext callbacks for variables, data-set fields and owner functions before it tries the
 * built-in functions. Values travel as QVariant: integers stay qlonglong until they overflow and
 * then become doubles, and every failure is thrown as EfrxError. SplitExpressions cuts bracketed
 * expressions out of mixed text, and FloatToStr, ValueToText, FormatFloat and FormatDateTime turn
 * values back into text.
 */
#include "reports/engine/frxExpr.h"

#include <QDate>
#include <QDateTime>
#include <QLocale>
#include <QRegularExpression>
#include <QTime>

#include <cmath>
#include <limits>

namespace frx {

enum class NodeKind { Literal, Name, Field, Unary, Binary, Call };

// One parse-tree node. Unary nodes have one child in Args, Binary nodes have two (left, right),
// and Call nodes have their argument list; Literal, Name and Field nodes have none, so evaluation
// indexes Args only after checking Kind.
struct TfrxExprNode {
    NodeKind Kind = NodeKind::Literal;
    QVariant Value;        // Literal
    QString Text;          // Name, operator, function name (upper case), data-set name
    QString Field;         // Field
    std::vector<TfrxExprPtr> Args;
};

namespace {

// MaxDepth limits parser recursion, and the Evaluator allows twice that. MaxLength rejects longer
// text before any lexing.
constexpr int MaxDepth = 200;
constexpr int MaxLength = 65536;

enum class Tok { End, Number, String, Ident, Field, Op };

// Number and String tokens carry Value. Ident and Op tokens carry Text, with word operators
// lowered. A Field token keeps the data-set name in Text and the field name in Field. End is the
// default kind and is returned once the input is used up.
struct Token {
    Tok Kind = Tok::End;
    QString Text;
    QString Field;
    QVariant Value;
};

// Produces one token per Next call. It keeps only a reference to the text, so the string must
// outlive the lexer.
class Lexer {
public:
    explicit Lexer(const QString& s) : S(s) {}
    Token Next()
    {
        while (P < S.size() && S[P].isSpace())
            ++P;
        Token t;
        if (P >= S.size())
            return t;
        const QChar c = S[P];
        // A number starts with a digit, or with a dot followed by a digit, so ".5" is a number
        // while a lone "." falls through to the unexpected-character error.
        if (c.isDigit() || (c == QLatin1Char('.') && P + 1 < S.size() && S[P + 1].isDigit())) {
            const qsizetype start = P;
            bool real = false;
            while (P < S.size() && S[P].isDigit())
                ++P;
            // The fraction needs a digit after the dot. In "1." the lexer yields 1 and leaves the
            // dot, which then fails as an unexpected character.
            if (P < S.size() && S[P] == QLatin1Char('.') && P + 1 < S.size() && S[P + 1].isDigit()) {
                real = true;
                ++P;
                while (P < S.size() && S[P].isDigit())
                    ++P;
            }
            // The exponent is consumed only when digits follow it. In "2ex" the e stays behind and
            // starts an identifier.
            if (P < S.size() && (S[P] == QLatin1Char('e') || S[P] == QLatin1Char('E'))) {
                qsizetype q = P + 1;
                if (q < S.size() && (S[q] == QLatin1Char('+') || S[q] == QLatin1Char('-')))
                    ++q;
                if (q < S.size() && S[q].isDigit()) {
                    real = true;
                    P = q;
                    while (P < S.size() && S[P].isDigit())
                        ++P;
                }
            }
            const QString num = S.mid(start, P - start);
            t.Kind = Tok::Number;
            bool ok = false;
            // A plain digit run becomes a qlonglong. A run too long for that, such as twenty
            // nines, fails toLongLong and becomes a double, as does any number with a fraction or
            // exponent, so "1e3" is 1000.0.
            if (!real) {
                const qlonglong v = num.toLongLong(&ok);
                if (ok)
                    t.Value = v;
            }
            if (!ok)
                t.Value = num.toDouble();
            return t;
        }
        // Either quote character opens a string, and a doubled quote inside stands for one, so
        // 'It''s' gives It's. Reaching the end before the closing quote throws.
        if (c == QLatin1Char('\'') || c == QLatin1Char('"')) {
            const QChar q = c;
            ++P;
            QString out;
            for (;;) {
                if (P >= S.size())
                    throw EfrxError("unterminated string");
                if (S[P] == q) {
                    if (P + 1 < S.size() && S[P + 1] == q) {
                        out += q;
                        P += 2;
                        continue;
                    }
                    ++P;
                    break;
                }
                out += S[P++];
            }
            t.Kind = Tok::String;
            t.Value = out;
            return t;
        }
        // A field reference has the form <Set."Name">. The set part may not contain <, > or a
        // double quote and is trimmed. If the pattern does not match at this offset, '<' is lexed
        // as an operator further down.
        if (c == QLatin1Char('<')) {
            static const QRegularExpression field(QStringLiteral("\\A<([^<>\"]+?)\\.\"([^\"]*)\">"));
            const auto m = field.match(S, P, QRegularExpression::NormalMatch,
                                       QRegularExpression::AnchorAtOffsetMatchOption);
            if (m.hasMatch()) {
                t.Kind = Tok::Field;
                t.Text = m.captured(1).trimmed();
                t.Field = m.captured(2);
                P += m.capturedLength(0);
                return t;
            }
        }
        // An identifier may end with a single '#'. The six word operators are recognised in any
        // case and lowered, so DIV and div give the same token.
        if (c.isLetter() || c == QLatin1Char('_')) {
            const qsizetype start = P;
            while (P < S.size() && (S[P].isLetterOrNumber() || S[P] == QLatin1Char('_')))
                ++P;
            if (P < S.size() && S[P] == QLatin1Char('#'))
                ++P;
            t.Kind = Tok::Ident;
            t.Text = S.mid(start, P - start);
            const QString low = t.Text.toLower();
            if (low == QLatin1String("div") || low == QLatin1String("mod") || low == QLatin1String("and")
                || low == QLatin1String("or") || low == QLatin1String("not") || low == QLatin1String("xor")) {
                t.Kind = Tok::Op;
                t.Text = low;
            }
            return t;
        }
        // Two-character operators are tried first so that "<=" is not read as "<" followed by "=".
        static const char* const two[] = {"<>", "<=", ">="};
        for (const char* op : two)
            if (S.mid(P, 2) == QLatin1String(op)) {
                P += 2;
                t.Kind = Tok::Op;
                t.Text = QLatin1String(op);
                return t;
            }
        if (QStringLiteral("+-*/=<>(),").contains(c)) {
            ++P;
            t.Kind = Tok::Op;
            t.Text = c;
            return t;
        }
        throw EfrxError(QStringLiteral("unexpected character '%1'").arg(c).toStdString());
    }

private:
    const QString& S;
    qsizetype P = 0;
};

// Recursive-descent parser. Precedence runs from loosest to tightest: or/xor, and, not,
// comparisons, + and -, then * / div mod, then unary signs. Because comparisons bind tighter than
// and, "a = 1 and b = 2" groups as two comparisons. T always holds the current look-ahead token,
// and the constructor reads the first one.
class Parser {
public:
    explicit Parser(const QString& s) : L(s) { Advance(); }
    // Every token must be consumed, so "1 2" fails at the 2.
    TfrxExprPtr ParseAll()
    {
        auto n = Or();
        if (T.Kind != Tok::End)
            throw EfrxError(("unexpected '" + T.Text + "'").toStdString());
        return n;
    }

private:
    void Advance() { T = L.Next(); }
    bool IsOp(const char* op) const { return T.Kind == Tok::Op && T.Text == QLatin1String(op); }
    // The loops pass the tree built so far as the left child, which makes chains left-associative:
    // 8 - 3 - 2 is (8 - 3) - 2 = 3.
    static TfrxExprPtr Bin(const QString& op, TfrxExprPtr a, TfrxExprPtr b)
    {
        auto n = std::make_shared<TfrxExprNode>();
        n->Kind = NodeKind::Binary;
        n->Text = op;
        n->Args = {std::move(a), std::move(b)};
        return n;
    }
    // Raises the shared depth for its scope and throws past MaxDepth. The destructor restores the
    // count even when a deeper call throws. Only Or, Not and Unary take a Guard, which covers each
    // bracket level, each call argument and each repeated prefix.
    struct Guard {
        explicit Guard(int& d) : D(d)
        {
            if (++D > MaxDepth)
                throw EfrxError("expression nested too deeply");
        }
        ~Guard() { --D; }
        int& D;
    };
    TfrxExprPtr Or()
    {
        Guard g(Depth);
        auto a = And();
        while (IsOp("or") || IsOp("xor")) {
            const QString op = T.Text;
            Advance();
            a = Bin(op, a, And());
        }
        return a;
    }
    TfrxExprPtr And()
    {
        auto a = Not();
        while (IsOp("and")) {
            Advance();
            a = Bin(QStringLiteral("and"), a, Not());
        }
        return a;
    }
    TfrxExprPtr Not()
    {
        Guard g(Depth);
        // not applies to a whole comparison, so "not a = b" means not (a = b).
        if (IsOp("not")) {
            Advance();
            auto n = std::make_shared<TfrxExprNode>();
            n->Kind = NodeKind::Unary;
            n->Text = QStringLiteral("not");
            n->Args = {Not()};
            return n;
        }
        return Compare();
    }
    TfrxExprPtr Compare()
    {
        auto a = Add();
        while (IsOp("=") || IsOp("<>") || IsOp("<") || IsOp(">") || IsOp("<=") || IsOp(">=")) {
            const QString op = T.Text;
            Advance();
            a = Bin(op, a, Add());
        }
        return a;
    }
    TfrxExprPtr Add()
    {
        auto a = Mul();
        while (IsOp("+") || IsOp("-")) {
            const QString op = T.Text;
            Advance();
            a = Bin(op, a, Mul());
        }
        return a;
    }
    TfrxExprPtr Mul()
    {
        auto a = Unary();
        while (IsOp("*") || IsOp("/") || IsOp("div") || IsOp("mod")) {
            const QString op = T.Text;
            Advance();
            a = Bin(op, a, Unary());
        }
        return a;
    }
    TfrxExprPtr Unary()
    {
        Guard g(Depth);
        // Signs nest, so "--5" is 5. Each sign uses one Guard level.
        if (IsOp("-") || IsOp("+")) {
            const QString op = T.Text;
            Advance();
            auto n = std::make_shared<TfrxExprNode>();
            n->Kind = NodeKind::Unary;
            n->Text = op;
            n->Args = {Unary()};
            return n;
        }
        // A not that follows a sign takes the whole comparison after it, so "-not x = y" negates
        // not (x = y).
        if (IsOp("not"))
            return Not();
        return Primary();
    }
    // An identifier directly followed by '(' becomes a call with its name upper-cased. Otherwise
    // true and false in any case become Boolean literals, and any other identifier becomes a Name
    // that is resolved at evaluation time. Call arguments are full expressions separated by
    // commas, and "f()" gives an empty list.
    TfrxExprPtr Primary()
    {
        auto n = std::make_shared<TfrxExprNode>();
        switch (T.Kind) {
        case Tok::Number:
        case Tok::String:
            n->Kind = NodeKind::Literal;
            n->Value = T.Value;
            Advance();
            return n;
        case Tok::Field:
            n->Kind = NodeKind::Field;
            n->Text = T.Text;
            n->Field = T.Field;
            Advance();
            return n;
        case Tok::Ident: {
            n->Text = T.Text;
            Advance();
            if (IsOp("(")) {
                n->Kind = NodeKind::Call;
                n->Text = n->Text.toUpper();
                Advance();
                if (!IsOp(")")) {
                    for (;;) {
                        n->Args.push_back(Or());
                        if (IsOp(",")) {
                            Advance();
                            continue;
                        }
                        break;
                    }
                }
                if (!IsOp(")"))
                    throw EfrxError("')' expected");
                Advance();
                return n;
            }
            const QString low = n->Text.toLower();
            if (low == QLatin1String("true") || low == QLatin1String("false")) {
                n->Kind = NodeKind::Literal;
                n->Value = low == QLatin1String("true");
                return n;
            }
            n->Kind = NodeKind::Name;
            return n;
        }
        // A bracketed group returns its inner node, so brackets leave no node of their own in the
        // tree.
        case Tok::Op:
            if (IsOp("(")) {
                Advance();
                auto e = Or();
                if (!IsOp(")"))
                    throw EfrxError("')' expected");
                Advance();
                return e;
            }
            throw EfrxError(("unexpected '" + T.Text + "'").toStdString());
        case Tok::End:
            break;
        }
        throw EfrxError("unexpected end of the expression");
    }

    Lexer L;
    Token T;
    int Depth = 0;
};

// Bool does not count as a number here; ToNumber and CompareValues handle it separately.
bool IsNumber(const QVariant& v)
{
    switch (v.typeId()) {
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Double:
    case QMetaType::Float:
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::Long:
    case QMetaType::ULong:
        return true;
    default:
        return false;
    }
}
// Every numeric type except Double and Float counts as an integer, and these values are read with
// toLongLong.
bool IsInteger(const QVariant& v) { return IsNumber(v) && v.typeId() != QMetaType::Double && v.typeId() != QMetaType::Float; }
bool IsBool(const QVariant& v) { return v.typeId() == QMetaType::Bool; }
bool IsText(const QVariant& v) { return v.typeId() == QMetaType::QString || v.typeId() == QMetaType::QChar; }

double ToNumber(const QVariant& v)
{
    if (IsNumber(v))
        return v.toDouble();
    if (IsBool(v))
        return v.toBool() ? 1 : 0;
    if (!v.isValid() || v.isNull())
        return 0;
    bool ok = false;
    const double d = v.toString().trimmed().toDouble(&ok);
    if (!ok)
        throw EfrxError(("'" + v.toString() + "' is not a number").toStdString());
    return d;
}

// Integer types pass through unchanged. Any other value goes through ToNumber and must be finite,
// below 9.2e18 in size and whole: 3.0 gives 3, while 3.5 or "3.5" throws.
qlonglong ToInteger(const QVariant& v)
{
    if (IsInteger(v))
        return v.toLongLong();
    const double d = ToNumber(v);
    if (!std::isfinite(d) || std::fabs(d) >= 9.2e18)
        throw EfrxError("number out of range");
    if (d != std::trunc(d))
        throw EfrxError(("'" + ValueToText(v) + "' is not an integer").toStdString());
    return qlonglong(d);
}

// A number is true when it is non-zero. Text, after trimming, must be true or false in any case,
// and empty text, including a null value, is false. Other text, such as "yes", throws.
bool ToBool(const QVariant& v)
{
    if (IsBool(v))
        return v.toBool();
    if (IsNumber(v))
        return v.toDouble() != 0;
    const QString s = v.toString().trimmed().toLower();
    if (s == QLatin1String("true"))
        return true;
    if (s == QLatin1String("false") || s.isEmpty())
        return false;
    throw EfrxError(("'" + v.toString() + "' is not a Boolean").toStdString());
}

// Every double result passes through here: infinity or NaN throws, so 1e308 * 10 fails instead of
// producing infinity.
QVariant Real(double d)
{
    if (!std::isfinite(d))
        throw EfrxError("numeric overflow");
    return d;
}

// Two integers under +, - or * stay integer; if the exact result does not fit, it is recomputed in
// double, so 9223372036854775807 + 1 gives about 9.22e18 as a double. The / operator always works
// in double, so 7 / 2 is 3.5 and 4 / 2 is 2.0. The div and mod operators need whole operands and
// truncate toward zero: -7 div 2 is -3, and -7 mod 2 is -1.
QVariant Arith(const QString& op, const QVariant& a, const QVariant& b)
{
    if (IsInteger(a) && IsInteger(b) && op != QLatin1String("/")) {
        const qlonglong x = a.toLongLong(), y = b.toLongLong();
        qlonglong r = 0;
        if (op == QLatin1String("+")) {
            // The GCC/Clang overflow builtins return true when the exact result does not fit in
            // qlonglong.
            if (!__builtin_add_overflow(x, y, &r))
                return r;
            return Real(double(x) + double(y));
        }
        if (op == QLatin1String("-")) {
            if (!__builtin_sub_overflow(x, y, &r))
                return r;
            return Real(double(x) - double(y));
        }
        if (op == QLatin1String("*")) {
            if (!__builtin_mul_overflow(x, y, &r))
                return r;
            return Real(double(x) * double(y));
        }
    }
    if (op == QLatin1String("div") || op == QLatin1String("mod")) {
        const qlonglong x = ToInteger(a), y = ToInteger(b);
        if (y == 0)
            throw EfrxError("division by zero");
        // A divisor of -1 is handled separately because the smallest qlonglong divided by -1 does
        // not fit. That quotient comes back as a double, and any value mod -1 is 0.
        if (y == -1)
            return op == QLatin1String("div") ? (x == std::numeric_limits<qlonglong>::min() ? Real(-double(x)) : QVariant(-x))
                                              : QVariant(qlonglong(0));
        return op == QLatin1String("div") ? x / y : x % y;
    }
    // Mixed or non-integer operands go through ToNumber, so '3' * 2 gives 6.0.
    const double x = ToNumber(a), y = ToNumber(b);
    if (op == QLatin1String("+"))
        return Real(x + y);
    if (op == QLatin1String("-"))
        return Real(x - y);
    if (op == QLatin1String("*"))
        return Real(x * y);
    // Only / reaches this point, and its zero check runs before the division.
    if (y == 0)
        throw EfrxError("division by zero");
    return Real(x / y);
}

// Returns -1, 0 or 1. Numbers and Booleans compare numerically, with true as 1. A number against
// text compares numerically when the text parses, so 10 against '9' gives 1. In every other case
// the ValueToText forms are compared case-sensitively with QString::compare, so 10 against 'abc'
// compares '10' with 'abc'.
int CompareValues(const QVariant& a, const QVariant& b)
{
    const bool an = IsNumber(a) || IsBool(a), bn = IsNumber(b) || IsBool(b);
    if (an && bn) {
        const double x = ToNumber(a), y = ToNumber(b);
        return x < y ? -1 : (x > y ? 1 : 0);
    }
    if (an != bn && (IsNumber(a) || IsNumber(b))) {
        // A number against a text: numerically when the text is a number.
        bool ok = false;
        const double t = (an ? b : a).toString().trimmed().toDouble(&ok);
        if (ok) {
            const double x = an ? ToNumber(a) : t, y = an ? t : ToNumber(b);
            return x < y ? -1 : (x > y ? 1 : 0);
        }
    }
    const int c = ValueToText(a).compare(ValueToText(b));
    return c < 0 ? -1 : (c > 0 ? 1 : 0);
}

// A date gets midnight, and a time is placed on the epoch day. A number counts days from that
// epoch, and its fraction is the time of day: 1.5 is noon of the following day, and -0.25 floors
// to -1 day plus 0.75 of a day, giving 18:00 on the day before. Numbers beyond 3e6 days throw, and
// other values must be ISO 8601 text.
QDateTime ToDateTime(const QVariant& v)
{
    switch (v.typeId()) {
    case QMetaType::QDateTime:
        return v.toDateTime();
    case QMetaType::QDate:
        return QDateTime(v.toDate(), QTime(0, 0));
    case QMetaType::QTime:
        return QDateTime(QDate(1899, 12, 30), v.toTime());
    default:
        break;
    }
    if (IsNumber(v)) {
        // Days since 30 December 1899, the fraction being the time of day.
        const double d = v.toDouble();
        if (!std::isfinite(d) || std::fabs(d) > 3e6)
            throw EfrxError("date out of range");
        const double days = std::floor(d);
        // The time is rounded to the nearest millisecond, and addMSecs carries a full day into the
        // date, so 0.9999999999 becomes midnight of the next day.
        const qint64 ms = qint64(std::llround((d - days) * 86400000.0));
        return QDateTime(QDate(1899, 12, 30).addDays(qint64(days)), QTime(0, 0)).addMSecs(ms);
    }
    const QDateTime dt = QDateTime::fromString(v.toString(), Qt::ISODate);
    if (!dt.isValid())
        throw EfrxError(("'" + v.toString() + "' is not a date").toStdString());
    return dt;
}

// Throws unless the call has exactly count arguments. Built-ins run this check only after the
// owner callback has declined, so an owner function with the same name may take a different number
// of arguments.
void NeedArgs(const TfrxExprNode& n, int count)
{
    if (int(n.Args.size()) != count)
        throw EfrxError(QStringLiteral("%1 needs %2 parameter(s)").arg(n.Text).arg(count).toStdString());
}

// Evaluates a tree recursively against the context C. Depth guards the recursion separately
// because a chain such as 1+1+1+... makes the tree one level deeper per operator without deepening
// the parser, so evaluation throws past 400 levels.
struct Evaluator {
    const TfrxExprContext& C;
    int Depth = 0;

    QVariant Eval(const TfrxExprNode& n)
    {
        if (++Depth > MaxDepth * 2)
            throw EfrxError("expression nested too deeply");
        QVariant r = EvalNode(n);
        --Depth;
        return r;
    }

    QVariant EvalNode(const TfrxExprNode& n)
    {
        switch (n.Kind) {
        case NodeKind::Literal:
            return n.Value;
        // Variables are asked first, so a variable hides a parameterless function of the same
        // name. The function callback then gets the upper-cased name and an empty list.
        case NodeKind::Name: {
            QVariant v;
            if (C.Variable && C.Variable(n.Text, v))
                return v;
            // A function without parameters may be named without brackets.
            if (C.Function && C.Function(n.Text.toUpper(), {}, v))
                return v;
            throw EfrxError(("unknown name '" + n.Text + "'").toStdString());
        }
        case NodeKind::Field: {
            QVariant v;
            if (C.Field && C.Field(n.Text, n.Field, v))
                return v;
            throw EfrxError(("unknown field <" + n.Text + ".\"" + n.Field + "\">").toStdString());
        }
        case NodeKind::Unary: {
            const QVariant a = Eval(*n.Args[0]);
            // On an integer, not is bitwise, so not 0 is -1. On any other value it is logical,
            // through ToBool.
            if (n.Text == QLatin1String("not"))
                return IsInteger(a) ? QVariant(~a.toLongLong()) : QVariant(!ToBool(a));
            // Unary plus returns numbers unchanged and turns any other value into a double, so
            // +'5' is 5.0.
            if (n.Text == QLatin1String("+"))
                return IsNumber(a) ? a : Real(ToNumber(a));
            // Negating the smallest qlonglong does not fit, so that value and every non-integer
            // are negated in double.
            if (IsInteger(a) && a.toLongLong() != std::numeric_limits<qlonglong>::min())
                return -a.toLongLong();
            return Real(-ToNumber(a));
        }
        case NodeKind::Binary:
            return Binary(n);
        case NodeKind::Call:
            return Call(n);
        }
        return {};
    }

    // Both operands are always evaluated, so and/or/xor do not short-circuit. Two integers combine
    // bitwise (6 and 3 gives 2), and any other pair combines logically after ToBool. A + with text
    // on either side joins the text forms, so 'a' + 1 is "a1", while 1 + 2.5 stays 3.5.
    QVariant Binary(const TfrxExprNode& n)
    {
        const QString& op = n.Text;
        const QVariant a = Eval(*n.Args[0]);
        const QVariant b = Eval(*n.Args[1]);
        if (op == QLatin1String("and") || op == QLatin1String("or") || op == QLatin1String("xor")) {
            if (IsInteger(a) && IsInteger(b)) {
                const qlonglong x = a.toLongLong(), y = b.toLongLong();
                return op == QLatin1String("and") ? (x & y) : op == QLatin1String("or") ? (x | y) : (x ^ y);
            }
            const bool x = ToBool(a), y = ToBool(b);
            return op == QLatin1String("and") ? (x && y) : op == QLatin1String("or") ? (x || y) : (x != y);
        }
        if (op == QLatin1String("+") && (IsText(a) || IsText(b)))
            return ValueToText(a) + ValueToText(b);
        if (op == QLatin1String("=") || op == QLatin1String("<>") || op == QLatin1String("<") || op == QLatin1String(">")
            || op == QLatin1String("<=") || op == QLatin1String(">=")) {
            const int c = CompareValues(a, b);
            if (op == QLatin1String("="))
                return c == 0;
            if (op == QLatin1String("<>"))
                return c != 0;
            if (op == QLatin1String("<"))
                return c < 0;
            if (op == QLatin1String(">"))
                return c > 0;
            if (op == QLatin1String("<="))
                return c <= 0;
            return c >= 0;
        }
        return Arith(op, a, b);
    }

    QVariant Call(const TfrxExprNode& n)
    {
        const QString& f = n.Text;
        // IIF is settled before the owner callback is asked, and only the chosen branch is
        // evaluated, so IIF(x <> 0, 1 / x, 0) does not divide when x is 0.
        if (f == QLatin1String("IIF")) {
            NeedArgs(n, 3);
            return ToBool(Eval(*n.Args[0])) ? Eval(*n.Args[1]) : Eval(*n.Args[2]);
        }
        // Every other call evaluates all its arguments from left to right before any function is
        // chosen.
        QVariantList args;
        for (const auto& a : n.Args)
            args << Eval(*a);
        // Functions registered by the owner come first, so that it may
        // replace a built-in one.
        QVariant r;
        if (C.Function && C.Function(f, args, r))
            return r;
        if (f == QLatin1String("FORMATFLOAT")) {
            NeedArgs(n, 2);
            return FormatFloat(ValueToText(args[0]), ToNumber(args[1]));
        }
        if (f == QLatin1String("FORMATDATETIME")) {
            NeedArgs(n, 2);
            return FormatDateTime(ValueToText(args[0]), ToDateTime(args[1]));
        }
        // Integer arguments come back unchanged. Other values come back as qlonglong, and TRUNC
        // cuts toward zero, so TRUNC(-2.7) is -2.
        if (f == QLatin1String("ROUND") || f == QLatin1String("TRUNC")) {
            NeedArgs(n, 1);
            if (IsInteger(args[0]))
                return args[0].toLongLong();
            const double d = ToNumber(args[0]);
            // Round: halves to the even neighbour, as the classic Round does.
            const double t = f == QLatin1String("ROUND") ? std::nearbyint(d) : std::trunc(d);
            if (!std::isfinite(t) || std::fabs(t) >= 9.2e18)
                throw EfrxError("number out of range");
            return qlonglong(t);
        }
        if (f == QLatin1String("INTTOSTR")) {
            NeedArgs(n, 1);
            return QString::number(ToInteger(args[0]));
        }
        if (f == QLatin1String("FLOATTOSTR")) {
            NeedArgs(n, 1);
            return FloatToStr(ToNumber(args[0]));
        }
        if (f == QLatin1String("UPPERCASE")) {
            NeedArgs(n, 1);
            return ValueToText(args[0]).toUpper();
        }
        if (f == QLatin1String("LOWERCASE")) {
            NeedArgs(n, 1);
            return ValueToText(args[0]).toLower();
        }
        // Positions count from 1: COPY('Hello', 2, 3) is 'ell'. An index below 1 counts as 1, and
        // an index past the end or a count of 0 or less gives empty text. The count is clipped to
        // what remains, so COPY('Hello', 4, 10) is 'lo'.
        if (f == QLatin1String("COPY")) {
            NeedArgs(n, 3);
            const QString s = ValueToText(args[0]);
            qlonglong index = ToInteger(args[1]), count = ToInteger(args[2]);
            if (index < 1)
                index = 1;
            if (index > s.size() || count <= 0)
                return QString();
            count = std::min<qlonglong>(count, s.size() - index + 1);
            return s.mid(qsizetype(index - 1), qsizetype(count));
        }
        throw EfrxError(("unknown function '" + f + "'").toStdString());
    }
};

// Only Name nodes count, compared without regard to case. Calls with brackets and field references
// do not count, but a parameterless function written without brackets does.
bool UsesName(const TfrxExprNode& n, const QString& name)
{
    if (n.Kind == NodeKind::Name && n.Text.compare(name, Qt::CaseInsensitive) == 0)
        return true;
    for (const auto& a : n.Args)
        if (UsesName(*a, name))
            return true;
    return false;
}

} // namespace

// The length is checked before parsing. The parser is local to this call, so the lexer's reference
// to Text stays valid. Text made only of blanks throws as an unexpected end.
TfrxExprPtr ParseExpression(const QString& Text)
{
    if (Text.size() > MaxLength)
        throw EfrxError("expression too long");
    Parser p(Text);
    return p.ParseAll();
}

// A fresh Evaluator per call makes the depth count start at zero each time.
QVariant EvaluateExpression(const TfrxExprNode& Node, const TfrxExprContext& Context)
{
    Evaluator e{Context};
    return e.Eval(Node);
}

bool ExpressionUsesName(const TfrxExprNode& Node, const QString& Name) { return UsesName(Node, Name); }

// Splits text at top-level [ ... ] pairs and drops the brackets: 'Total: [Sum] units' gives the
// text 'Total: ', the expression 'Sum' and the text ' units'. Inner brackets and brackets inside
// quotes stay in the expression, so '[a[1]]' gives 'a[1]'. Neighbouring literal characters form
// one part, and empty literal parts are never added, while '[]' gives an empty expression part.
std::vector<TfrxTextPart> SplitExpressions(const QString& Text)
{
    std::vector<TfrxTextPart> parts;
    QString literal;
    qsizetype i = 0;
    while (i < Text.size()) {
        if (Text[i] != QLatin1Char('[')) {
            literal += Text[i++];
            continue;
        }
        // Find the matching ]: nested brackets and quoted strings count.
        int depth = 0;
        QChar quote;
        // The scan starts at the opening bracket itself, so depth becomes 1 there and the loop
        // stops at the bracket that brings it back to 0.
        qsizetype j = i;
        for (; j < Text.size(); ++j) {
            const QChar c = Text[j];
            if (!quote.isNull()) {
                if (c == quote)
                    quote = QChar();
                continue;
            }
            if (c == QLatin1Char('\'') || c == QLatin1Char('"'))
                quote = c;
            else if (c == QLatin1Char('['))
                ++depth;
            else if (c == QLatin1Char(']') && --depth == 0)
                break;
        }
        // For example, 'x [y' becomes the single text part 'x [y'.
        if (j >= Text.size()) {
            // No closing bracket: the rest is text.
            literal += Text.mid(i);
            break;
        }
        if (!literal.isEmpty())
            parts.push_back({false, literal});
        literal.clear();
        parts.push_back({true, Text.mid(i + 1, j - i - 1)});
        i = j + 1;
    }
    if (!literal.isEmpty())
        parts.push_back({false, literal});
    return parts;
}

QString FloatToStr(double Value)
{
    if (std::isnan(Value))
        return QStringLiteral("NAN");
    if (std::isinf(Value))
        return Value > 0 ? QStringLiteral("INF") : QStringLiteral("-INF");
    QString s = QString::number(Value, 'g', 15);
    const qsizetype e = s.indexOf(QLatin1Char('e'));
    if (e >= 0) {
        // 1e+20 -> 1E20, 1e-05 -> 1E-5
        QString mant = s.left(e);
        QString exp = s.mid(e + 1);
        const bool neg = exp.startsWith(QLatin1Char('-'));
        if (exp.startsWith(QLatin1Char('+')) || neg)
            exp.remove(0, 1);
        // Leading zeros of the exponent are removed, but at least one digit stays.
        while (exp.size() > 1 && exp.startsWith(QLatin1Char('0')))
            exp.remove(0, 1);
        s = mant + QLatin1Char('E') + (neg ? QStringLiteral("-") : QString()) + exp;
    }
    return s;
}

// Null or invalid values give empty text, and Booleans give True or False. Doubles go through
// FloatToStr, dates and times use fixed day/month/year patterns whatever the locale, and byte
// arrays are read as UTF-8. Integers and every other type use QVariant::toString.
QString ValueToText(const QVariant& Value)
{
    if (!Value.isValid() || Value.isNull())
        return {};
    switch (Value.typeId()) {
    case QMetaType::Bool:
        return Value.toBool() ? QStringLiteral("True") : QStringLiteral("False");
    case QMetaType::Double:
    case QMetaType::Float:
        return FloatToStr(Value.toDouble());
    case QMetaType::QDate:
        return Value.toDate().toString(QStringLiteral("dd/MM/yyyy"));
    case QMetaType::QTime:
        return Value.toTime().toString(QStringLiteral("hh:mm:ss"));
    case QMetaType::QDateTime:
        return Value.toDateTime().toString(QStringLiteral("dd/MM/yyyy hh:mm:ss"));
    case QMetaType::QByteArray:
        return QString::fromUtf8(Value.toByteArray());
    default:
        return Value.toString();
    }
}

// Formats Value with a pattern of 0 (required digit), # (optional digit), '.', ',' for grouping
// and an optional E+ or E- exponent, surrounded by plain or quoted literal text. For example,
// '$#,##0.00 USD' with 1234.5 splits into the prefix '$', the pattern '#,##0.00' and the suffix '
// USD', giving '$1,234.50 USD'.
QString FormatFloat(const QString& Format, double Value)
{
    if (!std::isfinite(Value))
        return FloatToStr(Value);
    // Sections: positive;negative;zero.
    QStringList sections;
    {
        QString cur;
        QChar quote;
        // Quote characters are kept in the sections here, and the second pass strips them.
        for (const QChar c : Format) {
            if (!quote.isNull()) {
                if (c == quote)
                    quote = QChar();
            } else if (c == QLatin1Char('\'') || c == QLatin1Char('"')) {
                quote = c;
            } else if (c == QLatin1Char(';')) {
                sections << cur;
                cur.clear();
                continue;
            }
            cur += c;
        }
        sections << cur;
    }
    QString fmt = sections[0];
    // A non-empty negative section replaces the minus sign, so '0.00;(0.00)' with -1.5 gives
    // '(1.50)'. The zero section applies only when Value is exactly 0, and an empty chosen section
    // falls back to FloatToStr.
    bool sign = Value < 0;
    if (Value < 0 && sections.size() > 1 && !sections[1].isEmpty()) {
        fmt = sections[1];
        sign = false;
    } else if (Value == 0 && sections.size() > 2 && !sections[2].isEmpty()) {
        fmt = sections[2];
    }
    if (fmt.isEmpty())
        return FloatToStr(Value);
    // Literal text around the number, and the number's pattern.
    QString prefix, suffix, pattern;
    {
        QChar quote;
        bool inPattern = false, afterPattern = false;
        // Literal text before the first placeholder forms the prefix. The first other character or
        // quote ends the pattern, and everything after it, placeholders included, goes to the
        // suffix. Quoted text is copied without its quotes.
        for (qsizetype i = 0; i < fmt.size(); ++i) {
            const QChar c = fmt[i];
            if (!quote.isNull()) {
                if (c == quote)
                    quote = QChar();
                else
                    (afterPattern || inPattern ? suffix : prefix) += c;
                continue;
            }
            if (c == QLatin1Char('\'') || c == QLatin1Char('"')) {
                quote = c;
                if (inPattern) {
                    inPattern = false;
                    afterPattern = true;
                }
                continue;
            }
            const bool placeholder = c == QLatin1Char('0') || c == QLatin1Char('#') || c == QLatin1Char('.')
                                     || c == QLatin1Char(',');
            // E counts as an exponent only inside the pattern and before + or -. The zeros after
            // the sign set the minimum number of exponent digits.
            const bool exponent = (c == QLatin1Char('E') || c == QLatin1Char('e')) && inPattern
                                  && i + 1 < fmt.size()
                                  && (fmt[i + 1] == QLatin1Char('+') || fmt[i + 1] == QLatin1Char('-'));
            if (!afterPattern && (placeholder || exponent)) {
                inPattern = true;
                pattern += c;
                if (exponent) {
                    pattern += fmt[++i];
                    while (i + 1 < fmt.size() && fmt[i + 1] == QLatin1Char('0'))
                        pattern += fmt[++i];
                }
                continue;
            }
            if (inPattern) {
                inPattern = false;
                afterPattern = true;
            }
            (afterPattern ? suffix : prefix) += c;
        }
    }
    if (pattern.isEmpty())
        return prefix + suffix;
    QString mantPat = pattern, expPat;
    const qsizetype ePos = pattern.indexOf(QRegularExpression(QStringLiteral("[Ee][+-]")));
    if (ePos >= 0) {
        mantPat = pattern.left(ePos);
        expPat = pattern.mid(ePos);
    }
    const qsizetype dot = mantPat.indexOf(QLatin1Char('.'));
    const QString intPat = dot >= 0 ? mantPat.left(dot) : mantPat;
    const QString fracPat = dot >= 0 ? mantPat.mid(dot + 1) : QString();
    const bool thousands = intPat.contains(QLatin1Char(','));
    // minInt and minFrac count the required zeros. maxFrac counts every fraction placeholder,
    // capped at 18.
    const int minInt = int(intPat.count(QLatin1Char('0')));
    const int minFrac = int(fracPat.count(QLatin1Char('0')));
    const int maxFrac = std::min(18, int(fracPat.count(QLatin1Char('0')) + fracPat.count(QLatin1Char('#'))));
    double v = std::fabs(Value);
    QString expText;
    // Scales v so that its integer part has as many digits as the integer pattern has
    // placeholders. For example, '0.00E+00' with 12345 gives exp 4 and v 1.2345, printed as
    // '1.23E+04'.
    if (!expPat.isEmpty()) {
        int exp = 0;
        const int intDigits = std::max(1, int(intPat.count(QLatin1Char('0')) + intPat.count(QLatin1Char('#'))));
        if (v != 0) {
            exp = int(std::floor(std::log10(v))) - (intDigits - 1);
            v /= std::pow(10.0, exp);
            // Rounding may carry into another digit.
            const double r = QString::number(v, 'f', maxFrac).toDouble();
            // For example, 9.999 under '0.00E+00' rounds to 10.00, so exp becomes 1 and the output
            // is '1.00E+01'.
            if (r >= std::pow(10.0, intDigits)) {
                ++exp;
                v /= 10;
            }
        }
        const int expDigits = int(expPat.count(QLatin1Char('0')));
        QString e = QString::number(std::abs(exp)).rightJustified(expDigits, QLatin1Char('0'));
        const QChar letter = expPat[0];
        // The exponent shows a minus when it is negative and a plus only for E+ patterns.
        const bool plus = expPat[1] == QLatin1Char('+');
        expText = QString(letter) + (exp < 0 ? QStringLiteral("-") : (plus ? QStringLiteral("+") : QString())) + e;
    }
    QString num = QString::number(v, 'f', maxFrac);
    QString ip = num, fp;
    if (const qsizetype d = num.indexOf(QLatin1Char('.')); d >= 0) {
        ip = num.left(d);
        fp = num.mid(d + 1);
    }
    // Optional fraction digits are trimmed from the right down to minFrac, so 2.5 under '0.##'
    // gives '2.5'.
    while (fp.size() > minFrac && fp.endsWith(QLatin1Char('0')))
        fp.chop(1);
    // Without a required integer digit, a zero integer part disappears: 0.5 under '#.##' gives
    // '.5'.
    if (ip == QLatin1String("0") && minInt == 0)
        ip.clear();
    while (ip.size() < minInt)
        ip.prepend(QLatin1Char('0'));
    // Puts a comma every three digits counted from the right, so 1234567 becomes 1,234,567.
    if (thousands && ip.size() > 3) {
        QString g;
        for (qsizetype k = 0; k < ip.size(); ++k) {
            if (k > 0 && (ip.size() - k) % 3 == 0)
                g += QLatin1Char(',');
            g += ip[k];
        }
        ip = g;
    }
    QString out = ip;
    if (!fp.isEmpty())
        out += QLatin1Char('.') + fp;
    out += expText;
    // The minus sign is added only when some shown digit is non-zero, so -0.004 under '0.00' gives
    // '0.00'.
    const bool nonZero = out.contains(QRegularExpression(QStringLiteral("[1-9]")));
    if (sign && nonZero)
        out.prepend(QLatin1Char('-'));
    return prefix + out + suffix;
}

// Expands letter runs read in any case. A y run gives a two-digit year for up to two letters and
// four digits beyond that. An m or d run gives a number, a padded number, a short name or a long
// name for one, two, three or more letters, with names taken from the default QLocale. An h, n or
// s run gives hours, minutes or seconds, padded when doubled. A z run gives milliseconds, padded
// to 3 digits from three letters. am/pm adds am or pm but leaves h on the 24-hour clock, and any
// other character is copied as it is.
QString FormatDateTime(const QString& Format, const QDateTime& Value)
{
    const QDate d = Value.date();
    const QTime t = Value.time();
    const QLocale loc;
    QString out;
    bool lastWasHour = false;
    qsizetype i = 0;
    auto run = [&](QChar c) {
        qsizetype n = 0;
        while (i + n < Format.size() && Format[i + n].toLower() == c)
            ++n;
        return n;
    };
    while (i < Format.size()) {
        const QChar c = Format[i];
        const QChar lc = c.toLower();
        if (c == QLatin1Char('\'') || c == QLatin1Char('"')) {
            // An unterminated quote copies the rest of the pattern.
            const qsizetype end = Format.indexOf(c, i + 1);
            out += Format.mid(i + 1, end < 0 ? -1 : end - i - 1);
            i = end < 0 ? Format.size() : end + 1;
            continue;
        }
        if (Format.mid(i, 5).compare(QLatin1String("am/pm"), Qt::CaseInsensitive) == 0) {
            out += t.hour() < 12 ? QStringLiteral("am") : QStringLiteral("pm");
            i += 5;
            continue;
        }
        if (lc == QLatin1Char('y')) {
            const qsizetype n = run(lc);
            out += n <= 2 ? QString::number(d.year() % 100).rightJustified(2, QLatin1Char('0'))
                          : QString::number(d.year()).rightJustified(4, QLatin1Char('0'));
            i += n;
            lastWasHour = false;
            continue;
        }
        if (lc == QLatin1Char('m')) {
            const qsizetype n = run(lc);
            // An m run of up to two letters right after an h run means minutes, so 'hh:mm' gives
            // hours and minutes. Characters such as ':' leave lastWasHour set, while a y, m, d, n
            // or s run clears it.
            if (lastWasHour && n <= 2) {
                out += n == 1 ? QString::number(t.minute()) : QString::number(t.minute()).rightJustified(2, QLatin1Char('0'));
            } else if (n == 1) {
                out += QString::number(d.month());
            } else if (n == 2) {
                out += QString::number(d.month()).rightJustified(2, QLatin1Char('0'));
            } else if (n == 3) {
                out += loc.monthName(d.month(), QLocale::ShortFormat);
            } else {
                out += loc.monthName(d.month(), QLocale::LongFormat);
            }
            i += n;
            lastWasHour = false;
            continue;
        }
        if (lc == QLatin1Char('d')) {
            const qsizetype n = run(lc);
            if (n == 1)
                out += QString::number(d.day());
            else if (n == 2)
                out += QString::number(d.day()).rightJustified(2, QLatin1Char('0'));
            else if (n == 3)
                out += loc.dayName(d.dayOfWeek(), QLocale::ShortFormat);
            else
                out += loc.dayName(d.dayOfWeek(), QLocale::LongFormat);
            i += n;
            lastWasHour = false;
            continue;
        }
        if (lc == QLatin1Char('h') || lc == QLatin1Char('n') || lc == QLatin1Char('s')) {
            const qsizetype n = run(lc);
            const int v = lc == QLatin1Char('h') ? t.hour() : lc == QLatin1Char('n') ? t.minute() : t.second();
            out += n == 1 ? QString::number(v) : QString::number(v).rightJustified(2, QLatin1Char('0'));
            i += n;
            lastWasHour = lc == QLatin1Char('h');
            continue;
        }
        if (lc == QLatin1Char('z')) {
            const qsizetype n = run(lc);
            out += n >= 3 ? QString::number(t.msec()).rightJustified(3, QLatin1Char('0')) : QString::number(t.msec());
            i += n;
            continue;
        }
        out += c;
        ++i;
    }
    return out;
}

// Reads a header of the form 'function Name(a, b: T; const c: T): T;' in any case, where the
// parameter list, the return type and the semicolon are optional. It returns Name and the bare
// parameter names, here a, b and c. It returns false when the text does not have this shape or a
// parameter name is empty, as in 'function F(a,,b)', and Name and part of Params may already be
// set by then.
bool ParseFunctionDeclaration(const QString& Declaration, QString& Name, QStringList& Params)
{
    static const QRegularExpression re(QStringLiteral(
        "^\\s*function\\s+([A-Za-z_][A-Za-z0-9_]*)\\s*(?:\\(([^)]*)\\))?\\s*(?::\\s*[A-Za-z_][A-Za-z0-9_]*)?\\s*;?\\s*$"),
                                       QRegularExpression::CaseInsensitiveOption);
    const auto m = re.match(Declaration);
    if (!m.hasMatch())
        return false;
    Name = m.captured(1);
    Params.clear();
    const QString list = m.captured(2).trimmed();
    if (list.isEmpty())
        return true;
    // Groups are split at ';', the type after ':' is dropped, and a leading const or var is
    // removed from each name.
    for (const QString& group : list.split(QLatin1Char(';'))) {
        const QString names = group.section(QLatin1Char(':'), 0, 0);
        for (QString p : names.split(QLatin1Char(','))) {
            p = p.trimmed();
            if (p.startsWith(QLatin1String("const "), Qt::CaseInsensitive) || p.startsWith(QLatin1String("var "), Qt::CaseInsensitive))
                p = p.section(QLatin1Char(' '), 1).trimmed();
            if (p.isEmpty())
                return false;
            Params << p;
        }
    }
    return true;
}

} // namespace frx
