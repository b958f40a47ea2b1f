// Orlinde, the bid-document composer.
#include "content/formTbnr.h"
#include "shell/Startup.h"

int main(int argc, char** argv)
{
    RegisterContentWorkbenchForm();
    return RunOrlinde(argc, argv);
}
