// Orlinde, the bid-document composer.
#include "shell/Startup.h"

int main(int argc, char** argv)
{
    return RunOrlinde(argc, argv);
}
