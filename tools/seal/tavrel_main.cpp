// Tavrel: seals a PDF with the province authority's seal.
#include "tools/seal/SealToolFrame.h"

int main(int argc, char** argv)
{
    return seal::RunSealTool(argc, argv, seal::SealTool::Tavrel);
}
