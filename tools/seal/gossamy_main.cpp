// Gossamy: seals a PDF with a USB-key signature.
#include "tools/seal/SealToolFrame.h"

int main(int argc, char** argv)
{
    return seal::RunSealTool(argc, argv, seal::SealTool::Gossamy);
}
