// Fixed-size real FFT working in place on a caller's buffer of N + 2 floats.
#pragma once

#include <complex>
#include <memory>

namespace nimbral {

// Makes FFTW's planner safe to call from several threads; idempotent.
void ensureFftThreadSafety();

class RealFft {
public:
    explicit RealFft(int size);
    ~RealFft();
    RealFft(const RealFft&) = delete;
    RealFft& operator=(const RealFft&) = delete;
    RealFft(RealFft&&) noexcept;
    RealFft& operator=(RealFft&&) noexcept;

    int size() const { return size_; }

    // In: N real samples. Out: N/2 + 1 interleaved (re, im) bins, unscaled.
    void forward(float* data);
    // In: N/2 + 1 interleaved bins. Out: N real samples, scaled by 1/N.
    void inverse(float* data);

    // The last transform's half spectrum (N/2 + 1 complex values).
    const std::complex<float>* spectrum() const;

    // The transform's own buffers, for callers that fill and read them directly and
    // save the copies: N real samples, and N/2 + 1 interleaved (re, im) bins.
    float* timeBuffer();
    float* spectrumBuffer();
    // timeBuffer -> spectrumBuffer, unscaled.
    void forwardInPlace();
    // spectrumBuffer -> timeBuffer, unscaled (the caller scales by 1/N).
    void inverseInPlace();

private:
    struct Plans;
    int size_ = 0;
    std::unique_ptr<Plans> plans_;
};

}  // namespace nimbral
