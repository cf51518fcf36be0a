#include "Pacted/DesignSystem/Gallery/Sheet.h"

namespace pacted::gallery {

// Every sheet the gallery renders, in order. Screens add theirs here.
QList<SheetSpec> sheets()
{
    QList<SheetSpec> all;
    all += designSheets();
    all += componentSheets();
    all += appSheets();
    all += shellSheets();
    all += accountSheets();
    return all;
}

} // namespace pacted::gallery
