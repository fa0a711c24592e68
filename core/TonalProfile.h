// Long-term tonal balance of audio: band levels, summaries, centroid, upper edge.
#pragma once

namespace nimbral {

struct TonalProfile {
    float bandDb[8] = {-100, -100, -100, -100, -100, -100, -100, -100};
    float lowDb = -100.0f;
    float midDb = -100.0f;
    float highDb = -100.0f;
    float bassMidDb = 0.0f;
    float centroidHz = 1000.0f;
    float hfEdgeHz = 0.0f;
    float reservedDb = -100.0f;
};

enum ToneClass : int { ToneDark = 0, ToneNeutral = 1, ToneBright = 2 };

// Looks at up to 30 s after a short skip; right == nullptr analyses left alone.
TonalProfile analyzeTonalProfile(const float* left, const float* right, int count, int sampleRate);
int classifyTone(const TonalProfile& profile);
const char* toneClassName(int toneClass);

}  // namespace nimbral
