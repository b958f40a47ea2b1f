// Orlinde, the bid-document composer.
#include "content/Unit_ShowdrdcPdf.h"
#include "content/formTbnr.h"
#include "content/WebPages.h"
#include "content/WorkbenchConversion.h"
#include "shell/Startup.h"

int main(int argc, char** argv)
{
    content::RegisterWebPages();
    RegisterContentWorkbenchForm();
    docgen::convert::RegisterWorkbenchConversion();
    RegisterShowdrdcPdfForm();
    return RunOrlinde(argc, argv);
}
