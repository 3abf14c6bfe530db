// Hashes of the golden renders of GoldenRenderTest.cpp, one per case. Made by that test (see
// its first lines); never edited by hand.
#pragma once

#include <cstdint>

namespace korval::testing {

// Holds the values that golden renders must hash to, looked up by case name in a linear search.
// The same value decides whether a reference render kept in the build folder may be used, so one
// made before a hash changed is passed over. The test that remakes the table writes this struct
// out as text as well, so a change to the struct has to be made there too or the next remake
// undoes it.
struct GoldenRenderHash {
    // Must equal the name goldenCases builds from kit, session, precision and block size; a case
    // without an entry here fails before it renders.
    const char* name;
    // Taken over each sample in the precision its block was rendered in, four bytes or eight, so
    // the Single and Double entries of a session differ even where the sound agrees.
    std::uint64_t hash;
};

// Seventeen entries per kit: eight pairs of session and block size in two precisions, and one
// alternating case. Block size matters because host calls wait for a block boundary: a parameter
// change at frame 5000 acts from frame 4608 in blocks of 512, but from 4982 in blocks of 47.
inline constexpr GoldenRenderHash kGoldenRenderHashes[] = {
    {"House_groove_Single_512", 0x677DBB3F2516C735ull},
    {"House_groove_Double_512", 0xE45452A5382DDD1Eull},
    {"House_groove_Single_47", 0x2181B32B0B825E59ull},
    {"House_groove_Double_47", 0x95D6C13EA2DF7D7Dull},
    {"House_tails_Single_512", 0x899418BD41766F7Eull},
    {"House_tails_Double_512", 0xCE00647D11DE96DCull},
    {"House_tails_Single_47", 0x20D4F68D5DA2CAB3ull},
    {"House_tails_Double_47", 0x86F5A4BCA549D470ull},
    {"House_extremes_Single_1", 0x3DA6CEABAC5BCCF8ull},
    {"House_extremes_Double_1", 0x9D2EFCE0727FC979ull},
    {"House_extremes_Single_512", 0xD941E3054AE4745Eull},
    {"House_extremes_Double_512", 0x2A43142519472F06ull},
    {"House_short_Single_512", 0xF8C23F1A6EC5FE91ull},
    {"House_short_Double_512", 0x6D82881EAB3E736Dull},
    {"House_short_Single_64", 0xFF96F76CFFA63A11ull},
    {"House_short_Double_64", 0x089A870444C142F1ull},
    {"House_groove_Alternating_128", 0x24BA1C6A939D356Bull},
    {"Elektro_groove_Single_512", 0xFDC27212542E34D9ull},
    {"Elektro_groove_Double_512", 0xD409D0D9C05BAA0Cull},
    {"Elektro_groove_Single_47", 0x004264D49161A1CAull},
    {"Elektro_groove_Double_47", 0x626997BEE36220BCull},
    {"Elektro_tails_Single_512", 0xD60070AAC41738FBull},
    {"Elektro_tails_Double_512", 0x2BCB33E6660D753Bull},
    {"Elektro_tails_Single_47", 0x5991F1785B7597C9ull},
    {"Elektro_tails_Double_47", 0x79EB2B972836A9EFull},
    {"Elektro_extremes_Single_1", 0x124737623282BD9Bull},
    {"Elektro_extremes_Double_1", 0x7B705372F1DC98CAull},
    {"Elektro_extremes_Single_512", 0xE8F902ECA657C36Dull},
    {"Elektro_extremes_Double_512", 0xD590BCB7F1587754ull},
    {"Elektro_short_Single_512", 0x335DF80BBAAAB6A1ull},
    {"Elektro_short_Double_512", 0x39DE17BC93C42491ull},
    {"Elektro_short_Single_64", 0xB8814E5B3AC11859ull},
    {"Elektro_short_Double_64", 0x2704D06379B5705Dull},
    {"Elektro_groove_Alternating_128", 0xF5CAC6106C4A13B5ull},
    {"Classic_groove_Single_512", 0x8D1ACD76080FDD69ull},
    {"Classic_groove_Double_512", 0x32DA78F7362F7381ull},
    {"Classic_groove_Single_47", 0x83A2212800E5C3D1ull},
    {"Classic_groove_Double_47", 0x13BAEC3848E59248ull},
    {"Classic_tails_Single_512", 0xE5791267AB1137D5ull},
    {"Classic_tails_Double_512", 0x1E23FD2C082D9F13ull},
    {"Classic_tails_Single_47", 0x72ABE5E46AE7A688ull},
    {"Classic_tails_Double_47", 0xA53D43BC4FBA83F8ull},
    {"Classic_extremes_Single_1", 0x2ADBFBF8BBCB6124ull},
    {"Classic_extremes_Double_1", 0xDD69A39F47C4AE56ull},
    {"Classic_extremes_Single_512", 0xBFD35FD514AA0302ull},
    {"Classic_extremes_Double_512", 0x3E79BD159E5C6716ull},
    {"Classic_short_Single_512", 0x89CC31C6C7059BE5ull},
    {"Classic_short_Double_512", 0xFC2555D9D3CEC935ull},
    {"Classic_short_Single_64", 0xC022F1A421AE5D01ull},
    {"Classic_short_Double_64", 0xB2302E2553B14E89ull},
    {"Classic_groove_Alternating_128", 0xCBEDCC5F978B7644ull},
};

} // namespace korval::testing
