// Zentrow, the tender edition of the workbench.
#include "cost/shell/WorkbenchEntry.h"

int main(int argc, char** argv)
{
    return cost::RunWorkbench(argc, argv, cost::zentrowEdition());
}
