// RealFft over FFTW single precision: ESTIMATE plans (MEASURE varies bits between
// processes), aligned scratch, thread-safe planner.
#include "RealFft.h"

#include <fftw3.h>

#include <cstring>
#include <mutex>

namespace nimbral {

// Runs real transforms of one fixed size through two FFTW plans that are bound at construction to
// a pair of buffers. forward and inverse copy the caller's data into those buffers and the result
// out again, while the in-place pair works on what the caller has put there through timeBuffer or
// spectrumBuffer. Both routes share the buffers, so a transform replaces earlier results, and one
// object must not run transforms on two threads at once.
void ensureFftThreadSafety() {
    static std::once_flag once;
    std::call_once(once, [] { fftwf_make_planner_thread_safe(); });
}

struct RealFft::Plans {
    float* real = nullptr;
    fftwf_complex* spectrum = nullptr;
    fftwf_plan forwardPlan = nullptr;
    fftwf_plan inversePlan = nullptr;

    explicit Plans(int n) {
        ensureFftThreadSafety();
        // The spectrum of a real signal is symmetric, so half of it suffices: n = 8 gives 5 bins,
        // or 10 floats.
        const std::size_t bins = static_cast<std::size_t>(n / 2 + 1);
        real = static_cast<float*>(fftwf_malloc(sizeof(float) * static_cast<std::size_t>(n)));
        spectrum = static_cast<fftwf_complex*>(fftwf_malloc(sizeof(fftwf_complex) * bins));
        std::memset(real, 0, sizeof(float) * static_cast<std::size_t>(n));
        std::memset(spectrum, 0, sizeof(fftwf_complex) * bins);
        forwardPlan = fftwf_plan_dft_r2c_1d(n, real, spectrum, FFTW_ESTIMATE);
        inversePlan = fftwf_plan_dft_c2r_1d(n, spectrum, real, FFTW_ESTIMATE);
    }
    ~Plans() {
        if (forwardPlan) fftwf_destroy_plan(forwardPlan);
        if (inversePlan) fftwf_destroy_plan(inversePlan);
        fftwf_free(real);
        fftwf_free(spectrum);
    }
};

// Sizes below 2 become 2; size_ is declared before plans_, so the plans are made with the
// corrected size.
RealFft::RealFft(int size) : size_(size > 1 ? size : 2), plans_(std::make_unique<Plans>(size_)) {}
RealFft::~RealFft() = default;
RealFft::RealFft(RealFft&&) noexcept = default;
RealFft& RealFft::operator=(RealFft&&) noexcept = default;

void RealFft::forward(float* data) {
    const std::size_t n = static_cast<std::size_t>(size_);
    std::memcpy(plans_->real, data, n * sizeof(float));
    fftwf_execute(plans_->forwardPlan);
    std::memcpy(data, plans_->spectrum, (n + 2) * sizeof(float));
}

void RealFft::inverse(float* data) {
    const std::size_t n = static_cast<std::size_t>(size_);
    std::memcpy(plans_->spectrum, data, (n + 2) * sizeof(float));
    // FFTW's complex-to-real transform may overwrite its input, so spectrum() must not be relied
    // on afterwards.
    fftwf_execute(plans_->inversePlan);
    const float scale = 1.0f / static_cast<float>(size_);
    for (std::size_t i = 0; i < n; ++i) data[i] = plans_->real[i] * scale;
}

float* RealFft::timeBuffer() {
    return plans_->real;
}

float* RealFft::spectrumBuffer() {
    return reinterpret_cast<float*>(plans_->spectrum);
}

void RealFft::forwardInPlace() {
    fftwf_execute(plans_->forwardPlan);
}

void RealFft::inverseInPlace() {
    fftwf_execute(plans_->inversePlan);
}

const std::complex<float>* RealFft::spectrum() const {
    return reinterpret_cast<const std::complex<float>*>(plans_->spectrum);
}

}  // namespace nimbral
