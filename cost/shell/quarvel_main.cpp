// Quarvel, the bill-of-quantities and control-price workbench.
#include "cost/shell/WorkbenchEntry.h"

int main(int argc, char** argv)
{
    return cost::RunWorkbench(argc, argv, cost::quarvelEdition());
}
