#include "reports/GeneralPegPlanBlock.h"

#include <QPainter>

namespace reports {

QSize GeneralPegPlanBlockSize(int)
{
    return QSize(10, 10);
}

void DrawGeneralPegPlanBlock(QPainter&, int, int, int) {}

} // namespace reports
