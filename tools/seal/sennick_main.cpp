// Sennick: seals a PDF with a mobile certificate (scan-code route).
#include "tools/seal/SealToolFrame.h"

int main(int argc, char** argv)
{
    return seal::RunSealTool(argc, argv, seal::SealTool::Sennick);
}
