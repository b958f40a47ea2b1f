// Orlinde, the bid-document composer.
#include "shell/OrlindeParts.h"
#include "shell/Startup.h"

int main(int argc, char** argv)
{
    RegisterOrlindeParts();
    return RunOrlinde(argc, argv);
}
