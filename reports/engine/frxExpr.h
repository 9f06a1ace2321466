#pragma once
// Expressions of memo texts, written between [ ]: numbers, 'strings',
// arithmetic (+ - * / div mod), comparisons, and/or/not, names, data-set
// fields <DataSet."Field"> and function calls. Names and functions are
// compared without regard to case.

#include "reports/engine/frxClass.h"

#include <QString>
#include <QVariant>
#include <QVariantList>

#include <functional>
#include <memory>
#include <vector>

namespace frx {

struct TfrxExprNode;
using TfrxExprPtr = std::shared_ptr<const TfrxExprNode>;

// Where an expression finds what it names. Each returns false for a name it
// does not know. Function gets the name upper-cased.
struct TfrxExprContext {
    std::function<bool(const QString& Name, QVariant& Value)> Variable;
    std::function<bool(const QString& DataSet, const QString& Field, QVariant& Value)> Field;
    std::function<bool(const QString& Name, const QVariantList& Params, QVariant& Result)> Function;
};

// Parses an expression; EfrxError with the reason when it does not parse.
TfrxExprPtr ParseExpression(const QString& Text);
// EfrxError when a name, field or function is unknown or a value does not fit.
QVariant EvaluateExpression(const TfrxExprNode& Node, const TfrxExprContext& Context);
// True when the expression uses the name (case-blind) anywhere.
bool ExpressionUsesName(const TfrxExprNode& Node, const QString& Name);

// A memo text cut into literal text and expressions (the text between the
// outer [ ], brackets inside quotes or nested brackets included).
struct TfrxTextPart {
    bool IsExpression = false;
    QString Text;
};
std::vector<TfrxTextPart> SplitExpressions(const QString& Text);

// How a value prints: empty for none, True/False, integers in decimal, real
// numbers in general format with 15 significant digits, dates dd/mm/yyyy.
QString ValueToText(const QVariant& Value);

// The functions of the same names.
QString FormatFloat(const QString& Format, double Value);
QString FormatDateTime(const QString& Format, const QDateTime& Value);
QString FloatToStr(double Value);

// A declaration "function Name(A: type; B: type): type": the name and the
// parameter names; false when it is not one.
bool ParseFunctionDeclaration(const QString& Declaration, QString& Name, QStringList& Params);

} // namespace frx
