#include "reports/engine/frxClass.h"

#include <QTextDocument>

namespace frx {

bool TfrxRichView::LoadFromBytes(const QByteArray& Rtf)
{
    RichText().clear();
    return Rtf.isEmpty();
}

} // namespace frx
