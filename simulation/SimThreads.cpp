#include "simulation/SimThreads.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <condition_variable>
#include <cstring>
#include <exception>
#include <mutex>
#include <system_error>
#include <thread>

#include "colour/CMProfile.h"
#include "data/DataModule.h"
#include "data/EffectSettings.h"
#include "data/Settings.h"
#include "imaging/ZResample.h"
#include "platform/PasRandom.h"

#ifdef __SSE2__
#include <emmintrin.h>
#endif

namespace simulation {

// ---- Fork-join --------------------------------------------------------------

namespace {

// Set on the pool's threads, and on a caller while it runs a parallel step:
// a parallel step started from there runs inline instead of waiting for
// workers that are busy with the step around it.
thread_local bool tInParallelStep = false;

// Runs tasks one after the other, every task even when one raises; the first
// exception is raised again at the end.
void RunInline(int32_t Count, const std::function<void(int32_t)>& Fn)
{
    std::exception_ptr error;
    for (int32_t i = 0; i < Count; ++i) {
        try {
            Fn(i);
        } catch (...) {
            if (!error)
                error = std::current_exception();
        }
    }
    if (error)
        std::rethrow_exception(error);
}

// Worker threads kept between the parallel steps: a band of a print tile
// lasts about as long as starting a thread. Run hands tasks 0 .. Count - 1 to
// at most Threads - 1 pool threads and the calling thread, and returns when all
// are done. Threads that cannot be started leave their tasks to the others.
class TWorkerPool {
public:
    static TWorkerPool& Instance()
    {
        static TWorkerPool pool;
        return pool;
    }

    void Run(int32_t Count, int32_t Threads, const std::function<void(int32_t)>& Fn)
    {
        std::unique_lock<std::mutex> run(runMutex_, std::try_to_lock);
        if (!run.owns_lock()) {
            // Another thread runs a parallel step: this one runs on its own.
            RunInline(Count, Fn);
            return;
        }
        const int32_t helpers = Grow(std::min(Threads, Count) - 1);
        if (helpers <= 0) {
            RunInline(Count, Fn);
            return;
        }
        tInParallelStep = true;
        std::unique_lock<std::mutex> lk(mutex_);
        job_ = &Fn;
        next_ = 0;
        total_ = Count;
        remaining_ = Count;
        slots_ = helpers;
        error_ = nullptr;
        ++generation_;
        wake_.notify_all();
        while (next_ < total_) {
            const int32_t i = next_++;
            lk.unlock();
            Do(Fn, i);
            lk.lock();
            --remaining_;
        }
        done_.wait(lk, [this] { return remaining_ == 0; });
        job_ = nullptr;
        slots_ = 0;
        tInParallelStep = false;
        if (error_)
            std::rethrow_exception(std::exchange(error_, nullptr));
    }

    ~TWorkerPool()
    {
        {
            std::lock_guard<std::mutex> lk(mutex_);
            stop_ = true;
        }
        wake_.notify_all();
        for (std::thread& t : threads_)
            t.join();
    }

private:
    TWorkerPool() = default;

    // Makes sure Wanted threads exist (as far as they can be started);
    // returns how many there are, at most Wanted.
    int32_t Grow(int32_t Wanted)
    {
        Wanted = std::min(Wanted, 63);
        while (int32_t(threads_.size()) < Wanted) {
            try {
                threads_.emplace_back([this] { Work(); });
            } catch (const std::system_error&) {
                break;
            }
        }
        return std::min(Wanted, int32_t(threads_.size()));
    }

    void Do(const std::function<void(int32_t)>& Fn, int32_t I)
    {
        try {
            Fn(I);
        } catch (...) {
            std::lock_guard<std::mutex> lk(errorMutex_);
            if (!error_)
                error_ = std::current_exception();
        }
    }

    void Work()
    {
        tInParallelStep = true;
        uint64_t seen = 0;
        std::unique_lock<std::mutex> lk(mutex_);
        for (;;) {
            while (!stop_ && !(generation_ != seen && slots_ > 0)) {
                if (generation_ != seen)
                    seen = generation_; // a step that has all the threads it asked for
                wake_.wait(lk);
            }
            if (stop_)
                return;
            seen = generation_;
            --slots_;
            while (next_ < total_) {
                const int32_t i = next_++;
                const std::function<void(int32_t)>* job = job_;
                lk.unlock();
                Do(*job, i);
                lk.lock();
                if (--remaining_ == 0)
                    done_.notify_all();
            }
        }
    }

    std::vector<std::thread> threads_;
    std::mutex runMutex_;
    std::mutex mutex_;
    std::mutex errorMutex_;
    std::condition_variable wake_;
    std::condition_variable done_;
    const std::function<void(int32_t)>* job_ = nullptr;
    int32_t next_ = 0;
    int32_t total_ = 0;
    int32_t remaining_ = 0;
    int32_t slots_ = 0;
    uint64_t generation_ = 0;
    std::exception_ptr error_;
    bool stop_ = false;
};

} // namespace

TRowBand RowBandOf(int32_t Height, int32_t Count, int32_t Index)
{
    Count = std::max(Count, 1);
    if (Height <= 0 || Index < 0 || Index >= Count)
        return {};
    const int32_t h = Height / Count;
    TRowBand b;
    b.First = Index * h;
    b.Last = Index == Count - 1 ? Height - 1 : b.First + h - 1;
    return b;
}

void ParallelTasks(int32_t Count, int32_t Threads, const std::function<void(int32_t Index)>& Fn)
{
    if (Count <= 0)
        return;
    if (Threads <= 1 || Count == 1 || tInParallelStep) {
        RunInline(Count, Fn);
        return;
    }
    TWorkerPool::Instance().Run(Count, Threads, Fn);
}

void ParallelBands(int32_t Height, int32_t Count, const std::function<void(int32_t First, int32_t Last)>& Fn)
{
    Count = std::max(Count, 1);
    if (Height <= 0)
        return;
    ParallelTasks(Count, Count, [&](int32_t i) {
        const TRowBand b = RowBandOf(Height, Count, i);
        if (!b.Empty())
            Fn(b.First, b.Last);
    });
}

void RunWorkers(const std::vector<TSimWorker*>& Workers, int32_t Threads)
{
    const int32_t n = int32_t(Workers.size());
    ParallelTasks(n, Threads <= 1 ? 1 : std::min(Threads, n), [&](int32_t i) {
        if (Workers[size_t(i)])
            Workers[size_t(i)]->Execute();
    });
}

// ---- Lab pixels and fills -----------------------------------------------------

uint32_t BackgroundLab(uint32_t Rgb, bool TransparentBackground)
{
    if (Rgb == WhiteRgb || !data::PrinterProfile)
        return LabWhite(TransparentBackground);
    uint8_t L8 = 255, a8 = 128, b8 = 128;
    data::PrinterProfile->RGBToLabBytes(uint8_t(Rgb), uint8_t(Rgb >> 8), uint8_t(Rgb >> 16), L8, a8, b8);
    return LabPixel(L8, a8, b8, TransparentBackground ? 200 : 255);
}

namespace {

// Fills Count 32-bit words at P with Value. Large blocks are written with
// stores that bypass the cache: the buffers are far larger than the caches
// and are read again only by the next step.
void FillWords(uint32_t* P, size_t Count, uint32_t Value)
{
#ifdef __SSE2__
    constexpr size_t kStreamBytes = size_t(1) << 22;
    if (Count * 4 >= kStreamBytes && (reinterpret_cast<uintptr_t>(P) & 3) == 0) {
        while (Count > 0 && (reinterpret_cast<uintptr_t>(P) & 15) != 0) {
            *P++ = Value;
            --Count;
        }
        const __m128i v = _mm_set1_epi32(int32_t(Value));
        size_t i = 0;
        for (; i + 16 <= Count; i += 16) {
            __m128i* q = reinterpret_cast<__m128i*>(P + i);
            _mm_stream_si128(q, v);
            _mm_stream_si128(q + 1, v);
            _mm_stream_si128(q + 2, v);
            _mm_stream_si128(q + 3, v);
        }
        _mm_sfence();
        std::fill(P + i, P + Count, Value);
        return;
    }
#endif
    std::fill(P, P + Count, Value);
}

// Part Part of Parts of N units: [first, end).
std::pair<size_t, size_t> PartOf(size_t N, int32_t Part, int32_t Parts)
{
    if (Parts <= 1)
        return {0, N};
    if (Part < 0 || Part >= Parts)
        return {0, 0};
    return {N / size_t(Parts) * size_t(Part) + std::min(N % size_t(Parts), size_t(Part)),
            N / size_t(Parts) * size_t(Part + 1) + std::min(N % size_t(Parts), size_t(Part + 1))};
}

void FillDib32(TDibImage* Dib, uint32_t Value, int32_t Part, int32_t Parts)
{
    if (!Dib || !Dib->HasImage() || Dib->GetBitCount() != 32)
        return;
    const auto [first, end] = PartOf(size_t(Dib->BitsSize) / 4, Part, Parts);
    if ((reinterpret_cast<uintptr_t>(Dib->Bits) & 3) == 0) {
        FillWords(reinterpret_cast<uint32_t*>(Dib->Bits) + first, end - first, Value);
        return;
    }
    for (size_t i = first; i < end; ++i)
        std::memcpy(Dib->Bits + i * 4, &Value, 4);
}

void FillBitmap32(TBitmap32* Bitmap, uint32_t Value, int32_t Part, int32_t Parts)
{
    if (!Bitmap || Bitmap->Empty())
        return;
    const auto [first, end] = PartOf(size_t(Bitmap->Width()) * size_t(Bitmap->Height()), Part, Parts);
    FillWords(Bitmap->Bits() + first, end - first, Value);
}

} // namespace

void TFill16::Execute()
{
    if (!Map || !Map->HasImage() || Map->GetBitCount() != 16)
        return;
    // Every byte $FF makes every pixel $FFFF (row padding included).
    const auto [first, end] = PartOf(size_t(Map->BitsSize) / 2, Part, Parts);
    std::memset(Map->Bits + first * 2, 0xFF, (end - first) * 2);
}

namespace {

size_t DibBytes(const TDibImage* D) { return D && D->HasImage() ? D->BitsSize : 0; }
size_t BitmapBytes(const TBitmap32* B) { return B ? B->ByteSize() : 0; }

} // namespace

size_t TFill16::Bytes() const { return DibBytes(Map); }
size_t TFillWhiteDib32::Bytes() const { return DibBytes(Dib); }
size_t TFillBackGroundDib32::Bytes() const { return DibBytes(Dib); }
size_t TFillWhiteG32::Bytes() const { return BitmapBytes(Bitmap); }
size_t TFillBackGroundG32::Bytes() const { return BitmapBytes(Bitmap); }

void TFillWhiteDib32::Execute() { FillDib32(Dib, White, Part, Parts); }

TFillBackGroundDib32::TFillBackGroundDib32(TDibImage* Dib, uint32_t Rgb, bool TransparentBackground)
    : Dib(Dib), Rgb(Rgb), Lab(BackgroundLab(Rgb, TransparentBackground))
{
}

void TFillBackGroundDib32::Execute() { FillDib32(Dib, Lab, Part, Parts); }

void TFillWhiteG32::Execute() { FillBitmap32(Bitmap, White, Part, Parts); }

TFillBackGroundG32::TFillBackGroundG32(TBitmap32* Bitmap, uint32_t Rgb, bool TransparentBackground)
    : Bitmap(Bitmap), Rgb(Rgb), Lab(BackgroundLab(Rgb, TransparentBackground))
{
}

void TFillBackGroundG32::Execute() { FillBitmap32(Bitmap, Lab, Part, Parts); }

void ClearSimulationBuffers(const TBandBuffers& B, bool WithThirdSet, bool TransparentBackground)
{
    std::vector<std::unique_ptr<TFillWorker>> workers;
    workers.push_back(std::make_unique<TFill16>(B.WarpIndexMap));
    workers.push_back(std::make_unique<TFill16>(B.WeftIndexMap));
    if (WithThirdSet)
        workers.push_back(std::make_unique<TFill16>(B.WeftOverIndexMap));
    if (BackgroundColour == WhiteRgb) {
        const uint32_t white = LabWhite(TransparentBackground);
        workers.push_back(std::make_unique<TFillWhiteG32>(B.SimulationBuffer, white));
        workers.push_back(std::make_unique<TFillWhiteDib32>(B.WarpLayer, white));
        workers.push_back(std::make_unique<TFillWhiteDib32>(B.WeftLayer, white));
        if (WithThirdSet)
            workers.push_back(std::make_unique<TFillWhiteDib32>(B.WeftOverLayer, white));
    } else {
        workers.push_back(std::make_unique<TFillBackGroundG32>(B.SimulationBuffer, BackgroundColour,
                                                               TransparentBackground));
        workers.push_back(std::make_unique<TFillBackGroundDib32>(B.WarpLayer, BackgroundColour,
                                                                 TransparentBackground));
        workers.push_back(std::make_unique<TFillBackGroundDib32>(B.WeftLayer, BackgroundColour,
                                                                 TransparentBackground));
        if (WithThirdSet)
            workers.push_back(std::make_unique<TFillBackGroundDib32>(B.WeftOverLayer, BackgroundColour,
                                                                     TransparentBackground));
    }
    const int32_t threads = data::ThreadCount;
    if (threads <= 1) {
        for (auto& w : workers)
            w->Execute();
        return;
    }
    // One worker per buffer; with more threads than buffers the large buffers
    // are shared out in equal parts, so that every thread writes about as
    // many bytes.
    size_t total = 0;
    for (const auto& w : workers)
        total += w->Bytes();
    const size_t share = std::max<size_t>(total / size_t(threads), 1);
    std::vector<std::unique_ptr<TFillWorker>> parts;
    std::vector<TFillWorker*> list;
    for (const auto& w : workers) {
        w->Parts = int32_t(std::clamp<size_t>((w->Bytes() + share - 1) / share, 1, size_t(threads)));
        list.push_back(w.get());
        for (int32_t k = 1; k < w->Parts; ++k) {
            parts.push_back(w->Clone());
            parts.back()->Part = k;
            list.push_back(parts.back().get());
        }
    }
    ParallelTasks(int32_t(list.size()), threads, [&](int32_t i) { list[size_t(i)]->Execute(); });
}

// ---- Banded resampling --------------------------------------------------------

namespace {

// Lanczos kernel of radius 3 sampled in a table, read with linear
// interpolation between the samples.
class TLanczosTable {
public:
    static constexpr int kPerUnit = 256;
    static constexpr double kRadius = 3.0;

    TLanczosTable()
    {
        for (int i = 0; i <= kSize; ++i)
            t_[i] = Exact(double(i) / kPerUnit);
        t_[kSize + 1] = 0.0;
    }

    double operator()(double x) const
    {
        x = std::fabs(x) * kPerUnit;
        if (!(x < double(kSize)))
            return 0.0;
        const int i = int(x);
        const double f = x - i;
        return t_[i] + (t_[i + 1] - t_[i]) * f;
    }

    static double Exact(double x)
    {
        if (x == 0.0)
            return 1.0;
        if (std::fabs(x) >= kRadius)
            return 0.0;
        const double px = M_PI * x;
        return kRadius * std::sin(px) * std::sin(px / kRadius) / (px * px);
    }

private:
    static constexpr int kSize = int(kRadius) * kPerUnit;
    double t_[kSize + 2];
};

const TLanczosTable& Lanczos()
{
    static const TLanczosTable table;
    return table;
}

// Weights are fixed point with this many bits while a window has at most
// kNarrowTaps pixels; wider windows (far reductions) take kWideShift bits, so
// that no weight of a long window rounds away.
constexpr int kNarrowShift = 10;
constexpr int kWideShift = 20;
constexpr int32_t kNarrowTaps = 128;
constexpr int32_t kNarrowBias = 1 << (kNarrowShift - 1); // rounds the sums to the nearest

// The windows of one axis: destination index i reads Count[i] source pixels
// from First[i] on, weights at Weights[Offset[i]].
struct TAxis {
    std::vector<int32_t> First, Count, Offset, Weights;
    // Narrow weights two by two as 16-bit halves, from PairOffset[i].
    std::vector<int32_t> Pairs, PairOffset;
    int32_t MaxTaps = 0;
    int Shift = kNarrowShift;
    int32_t Lo = 0, Hi = -1; // source pixels read, inclusive
};

// Most weights a plan may hold per axis (rectangles far out of proportion
// with the bitmaps would otherwise ask for more memory than there is).
constexpr int64_t kMaxAxisWeights = int64_t(1) << 26;

// Weights that BuildAxis would make at most.
int64_t AxisWeightBound(double SrcLen, int32_t ClipLo, int32_t ClipHi, double DstLen, int64_t From, int64_t To,
                        bool UseLanczos)
{
    const double ratio = SrcLen / DstLen;
    const double support = UseLanczos ? 3.0 * std::max(ratio, 1.0) : std::max(ratio / 2, 1.0);
    const double taps = std::min(2 * support + 2, double(ClipHi) - ClipLo);
    return int64_t(std::min(taps * double(std::max<int64_t>(To - From, 0)), 1e18));
}

// Windows of the destination indices From .. To - 1 of a rectangle DstLen
// long mapped onto SrcLen source pixels from SrcLo; only the source pixels
// ClipLo .. ClipHi - 1 exist.
void BuildAxis(TAxis& A, double SrcLo, double SrcLen, int32_t ClipLo, int32_t ClipHi, double DstLen, int64_t From,
               int64_t To, bool UseLanczos)
{
    const double ratio = SrcLen / DstLen;
    double support;
    int kind; // 0 Lanczos, 1 box, 2 linear
    if (UseLanczos) {
        kind = 0;
        support = TLanczosTable::kRadius * std::max(ratio, 1.0);
    } else if (ratio > 1.0) {
        kind = 1;
        support = ratio / 2;
    } else {
        kind = 2;
        support = 1.0;
    }
    const double argScale = ratio > 1.0 ? 1.0 / ratio : 1.0;
    const TLanczosTable& lanczos = Lanczos();
    std::vector<double> f;
    std::vector<std::vector<double>> all;
    const size_t n = size_t(std::max<int64_t>(To - From, 0));
    A.First.assign(n, 0);
    A.Count.assign(n, 0);
    A.Offset.assign(n, 0);
    all.resize(n);
    A.MaxTaps = 0;
    for (size_t k = 0; k < n; ++k) {
        const double center = SrcLo + (double(From + int64_t(k)) + 0.5) * ratio;
        int64_t lo = int64_t(std::floor(center - support));
        int64_t hi = int64_t(std::ceil(center + support)); // exclusive
        lo = std::max<int64_t>(lo, ClipLo);
        hi = std::min<int64_t>(hi, ClipHi);
        f.clear();
        double sum = 0;
        for (int64_t j = lo; j < hi; ++j) {
            const double d = double(j) + 0.5 - center;
            double w;
            if (kind == 0)
                w = lanczos(d * argScale);
            else if (kind == 1)
                w = (d >= -support && d < support) ? 1.0 : 0.0;
            else
                w = std::max(0.0, 1.0 - std::fabs(d));
            f.push_back(w);
            sum += w;
        }
        // Leading and trailing zeros are dropped.
        size_t s = 0, e = f.size();
        while (s < e && f[s] == 0.0)
            ++s;
        while (e > s && f[e - 1] == 0.0)
            --e;
        if (s == e || !(std::fabs(sum) > 1e-9)) {
            // Nothing under the kernel: the nearest source pixel.
            const int64_t j = std::clamp<int64_t>(int64_t(std::floor(center)), ClipLo, ClipHi - 1);
            A.First[k] = int32_t(j);
            all[k] = {1.0};
        } else {
            A.First[k] = int32_t(lo + int64_t(s));
            all[k].assign(f.begin() + ptrdiff_t(s), f.begin() + ptrdiff_t(e));
            for (double& w : all[k])
                w /= sum;
        }
        A.Count[k] = int32_t(all[k].size());
        A.MaxTaps = std::max(A.MaxTaps, A.Count[k]);
    }
    A.Shift = A.MaxTaps <= kNarrowTaps ? kNarrowShift : kWideShift;
    const int64_t one = int64_t(1) << A.Shift;
    A.Weights.clear();
    A.Lo = INT32_MAX;
    A.Hi = INT32_MIN;
    for (size_t k = 0; k < n; ++k) {
        A.Offset[k] = int32_t(A.Weights.size());
        int64_t total = 0;
        size_t big = 0;
        for (size_t t = 0; t < all[k].size(); ++t) {
            const int64_t w = std::llrint(all[k][t] * double(one));
            A.Weights.push_back(int32_t(w));
            total += w;
            if (std::fabs(all[k][t]) > std::fabs(all[k][big]))
                big = t;
        }
        // Exactly one in fixed point: a plain field keeps its value.
        A.Weights[size_t(A.Offset[k]) + big] += int32_t(one - total);
        A.Lo = std::min(A.Lo, A.First[k]);
        A.Hi = std::max(A.Hi, A.First[k] + A.Count[k] - 1);
    }
    A.Pairs.clear();
    A.PairOffset.assign(n, 0);
    if (A.Shift == kNarrowShift)
        for (size_t k = 0; k < n; ++k) {
            A.PairOffset[k] = int32_t(A.Pairs.size());
            const int32_t* w = A.Weights.data() + A.Offset[k];
            for (int32_t t = 0; t < A.Count[k]; t += 2)
                A.Pairs.push_back(int32_t((uint32_t(w[t]) & 0xFFFF) |
                                          (t + 1 < A.Count[k] ? uint32_t(w[t + 1]) << 16 : 0)));
        }
}

// A plane of 32-bit pixels seen through its rows.
struct TPlane {
    uint8_t* Top = nullptr;
    ptrdiff_t Step = 0;
    const uint8_t* Row(int32_t y) const { return Top + ptrdiff_t(y) * Step; }
    uint8_t* Row(int32_t y) { return Top + ptrdiff_t(y) * Step; }
};

// Out[i] = clamp((bias + sum of W[t] x Rows[t][i]) >> Shift) for Bytes bytes.
void VerticalSums(const uint8_t* const* Rows, const int32_t* W, int32_t Taps, int Shift, uint8_t* Out, size_t Bytes)
{
    const int64_t bias = int64_t(1) << (Shift - 1);
    for (size_t i = 0; i < Bytes; ++i) {
        int64_t s = bias;
        for (int32_t t = 0; t < Taps; ++t)
            s += int64_t(W[t]) * Rows[t][i];
        s >>= Shift;
        Out[i] = uint8_t(s < 0 ? 0 : (s > 255 ? 255 : s));
    }
}

void HorizontalSum(const uint8_t* P, const int32_t* W, int32_t Taps, int Shift, uint8_t* Out)
{
    const int64_t bias = int64_t(1) << (Shift - 1);
    int64_t s[4] = {bias, bias, bias, bias};
    for (int32_t t = 0; t < Taps; ++t, P += 4)
        for (int c = 0; c < 4; ++c)
            s[c] += int64_t(W[t]) * P[c];
    for (int c = 0; c < 4; ++c) {
        const int64_t v = s[c] >> Shift;
        Out[c] = uint8_t(v < 0 ? 0 : (v > 255 ? 255 : v));
    }
}

} // namespace

struct TRectResampler::TPlan {
    bool Empty = true;
    int32_t SrcW = 0, SrcH = 0, DstW = 0, DstH = 0;
    int32_t Row0 = 0, Row1 = -1; // destination rows written
    int32_t Col0 = 0, Col1 = -1; // destination columns written
    TAxis X, Y;                  // X over Col0..Col1, Y over Row0..Row1

    void Run(TPlane Src, TPlane Dst, int32_t First, int32_t Last) const
    {
        if (Empty)
            return;
        First = std::max(First, Row0);
        Last = std::min(Last, Row1);
        if (First > Last)
            return;
        const int32_t s = X.Lo, u = X.Hi;
        const size_t bytes = size_t(u - s + 1) * 4;
        // The vertical pass runs over a few target rows at a time in strips
        // of source columns, so that the source rows under the kernel stay in
        // the cache from one target row to the next (they are shared by
        // neighbouring rows); then the horizontal pass makes those rows. Every
        // byte is the same sum as in one pass over the whole row.
        constexpr int32_t kChunkRows = 16;
        constexpr size_t kStripBytes = 4096;
        std::vector<uint8_t> vert(size_t(kChunkRows) * bytes + 16, 0);
        std::vector<const uint8_t*> rows(size_t(std::max(Y.MaxTaps, 1)));
        const size_t cols = size_t(Col1 - Col0 + 1);
        for (int32_t r0 = First; r0 <= Last; r0 += kChunkRows) {
            const int32_t r1 = std::min(Last, r0 + kChunkRows - 1);
            for (size_t b0 = 0; b0 < bytes; b0 += kStripBytes) {
                const size_t nb = std::min(kStripBytes, bytes - b0);
                for (int32_t r = r0; r <= r1; ++r) {
                    const size_t k = size_t(r - Row0);
                    const int32_t n = Y.Count[k];
                    const int32_t* w = Y.Weights.data() + Y.Offset[k];
                    for (int32_t t = 0; t < n; ++t)
                        rows[size_t(t)] = Src.Row(Y.First[k] + t) + size_t(s) * 4 + b0;
                    uint8_t* out = vert.data() + size_t(r - r0) * bytes + b0;
                    if (n == 1 && w[0] == (int32_t(1) << Y.Shift))
                        std::memcpy(out, rows[0], nb);
                    else if (Y.Shift == kNarrowShift)
                        imaging::WeightedRowSums(rows.data(), w, n, out, nb, kNarrowBias);
                    else
                        VerticalSums(rows.data(), w, n, Y.Shift, out, nb);
                }
            }
            for (int32_t r = r0; r <= r1; ++r) {
                // An odd window reads one pixel past its end, weighted 0: the
                // next row, or the room behind the last one.
                const uint8_t* v = vert.data() + size_t(r - r0) * bytes;
                uint8_t* out = Dst.Row(r) + size_t(Col0) * 4;
                for (size_t c = 0; c < cols; ++c, out += 4) {
                    const uint8_t* p = v + size_t(X.First[c] - s) * 4;
                    const int32_t* xw = X.Weights.data() + X.Offset[c];
                    if (X.Count[c] == 1 && xw[0] == (int32_t(1) << X.Shift))
                        std::memcpy(out, p, 4);
                    else if (X.Shift == kNarrowShift)
                        imaging::WeightedPixelSum(p, xw, X.Pairs.data() + X.PairOffset[c], X.Count[c], out,
                                                  kNarrowBias);
                    else
                        HorizontalSum(p, xw, X.Count[c], X.Shift, out);
                }
            }
        }
    }
};

TRectResampler::TRectResampler(int32_t SourceWidth, int32_t SourceHeight, const TRect& SourceRect, int32_t DestWidth,
                               int32_t DestHeight, const TRect& DestRect, bool UseLanczos)
    : plan_(std::make_unique<TPlan>())
{
    TPlan& p = *plan_;
    p.SrcW = SourceWidth;
    p.SrcH = SourceHeight;
    p.DstW = DestWidth;
    p.DstH = DestHeight;
    const int64_t sw = int64_t(SourceRect.Right) - SourceRect.Left;
    const int64_t sh = int64_t(SourceRect.Bottom) - SourceRect.Top;
    const int64_t dw = int64_t(DestRect.Right) - DestRect.Left;
    const int64_t dh = int64_t(DestRect.Bottom) - DestRect.Top;
    if (sw <= 0 || sh <= 0 || dw <= 0 || dh <= 0 || SourceWidth <= 0 || SourceHeight <= 0 || DestWidth <= 0 ||
        DestHeight <= 0)
        return;
    // Source pixels that exist inside the source rectangle.
    const int32_t cx0 = std::max(SourceRect.Left, 0), cx1 = std::min(SourceRect.Right, SourceWidth);
    const int32_t cy0 = std::max(SourceRect.Top, 0), cy1 = std::min(SourceRect.Bottom, SourceHeight);
    if (cx0 >= cx1 || cy0 >= cy1)
        return;
    // Destination pixels that exist inside the destination rectangle.
    const int32_t c0 = std::max(DestRect.Left, 0), c1 = std::min(DestRect.Right, DestWidth) - 1;
    const int32_t r0 = std::max(DestRect.Top, 0), r1 = std::min(DestRect.Bottom, DestHeight) - 1;
    if (c0 > c1 || r0 > r1)
        return;
    const int64_t fromX = int64_t(c0) - DestRect.Left, toX = int64_t(c1) + 1 - DestRect.Left;
    const int64_t fromY = int64_t(r0) - DestRect.Top, toY = int64_t(r1) + 1 - DestRect.Top;
    if (AxisWeightBound(double(sw), cx0, cx1, double(dw), fromX, toX, UseLanczos) > kMaxAxisWeights ||
        AxisWeightBound(double(sh), cy0, cy1, double(dh), fromY, toY, UseLanczos) > kMaxAxisWeights)
        return;
    p.Col0 = c0;
    p.Col1 = c1;
    p.Row0 = r0;
    p.Row1 = r1;
    BuildAxis(p.X, SourceRect.Left, double(sw), cx0, cx1, double(dw), fromX, toX, UseLanczos);
    BuildAxis(p.Y, SourceRect.Top, double(sh), cy0, cy1, double(dh), fromY, toY, UseLanczos);
    p.Empty = false;
}

TRectResampler::~TRectResampler() = default;

TRowBand TRectResampler::Rows() const
{
    if (plan_->Empty)
        return {};
    return TRowBand{plan_->Row0, plan_->Row1};
}

void TRectResampler::Run(const TBitmap32& Source, TBitmap32& Dest, int32_t First, int32_t Last) const
{
    const TPlan& p = *plan_;
    if (p.Empty || Source.Width() != p.SrcW || Source.Height() != p.SrcH || Dest.Width() != p.DstW ||
        Dest.Height() != p.DstH)
        return;
    TPlane s{const_cast<uint8_t*>(reinterpret_cast<const uint8_t*>(Source.Bits())), ptrdiff_t(Source.Width()) * 4};
    TPlane d{reinterpret_cast<uint8_t*>(Dest.Bits()), ptrdiff_t(Dest.Width()) * 4};
    p.Run(s, d, First, Last);
}

void TRectResampler::Run(const TDibImage& Source, TDibImage& Dest, int32_t First, int32_t Last) const
{
    const TPlan& p = *plan_;
    if (p.Empty || !Source.HasImage() || !Dest.HasImage() || Source.GetBitCount() != 32 ||
        Dest.GetBitCount() != 32 || Source.GetWidth() != p.SrcW || Source.GetHeight() != p.SrcH ||
        Dest.GetWidth() != p.DstW || Dest.GetHeight() != p.DstH)
        return;
    p.Run(TPlane{Source.TopRow, Source.RowStep}, TPlane{Dest.TopRow, Dest.RowStep}, First, Last);
}

void TResample32::Execute()
{
    if (Plan && Source && Dest)
        Plan->Run(*Source, *Dest, First, Last);
}

void ResampleBanded(const TBitmap32& Source, TBitmap32& Dest, const TRect& DestRect, const TRect& SourceRect,
                    int32_t Bands, bool UseLanczos)
{
    if (&Source == &Dest)
        return;
    const TRectResampler plan(Source.Width(), Source.Height(), SourceRect, Dest.Width(), Dest.Height(), DestRect,
                              UseLanczos);
    const TRowBand rows = plan.Rows();
    if (rows.Empty())
        return;
    const int32_t h = rows.Last - rows.First + 1;
    ParallelBands(h, Bands, [&](int32_t First, int32_t Last) {
        TResample32 w(&plan, &Source, &Dest, rows.First + First, rows.First + Last);
        w.Execute();
    });
    Dest.Changed();
}

// ---- Random tables ------------------------------------------------------------

namespace {

uint64_t Mix64(uint64_t z)
{
    z += 0x9E3779B97F4A7C15ull;
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
}

} // namespace

TRandomTable::TRandomTable(int32_t Count, const std::function<int32_t()>& Draw)
{
    if (Count < 1) {
        values_.assign(1, 0);
    } else {
        values_.resize(size_t(Count));
        for (int32_t& v : values_)
            v = Draw();
    }
    salt_ = uint64_t(platform::NextRandSeed());
}

TRandomTable TRandomTable::Uniform(int32_t Count, int32_t Range)
{
    return TRandomTable(Count, [Range] { return platform::Random(Range); });
}

int32_t TRandomTable::At(int64_t Position) const
{
    const int64_t n = int64_t(values_.size());
    int64_t p = Position % n;
    if (p < 0)
        p += n;
    return values_[size_t(p)];
}

int32_t TRandomTable::Next(int32_t Position) const
{
    const int64_t p = int64_t(Position) + 1;
    return p >= int64_t(values_.size()) || p < 0 ? 0 : int32_t(p);
}

int32_t TRandomTable::RowStart(int64_t Row) const
{
    return int32_t(Mix64(salt_ ^ Mix64(uint64_t(Row))) % uint64_t(values_.size()));
}

TRowRandom::TRowRandom(uint32_t Salt, int64_t Row)
    : seed_(uint32_t(Mix64((uint64_t(Salt) << 32) ^ Mix64(uint64_t(Row)))))
{
}

int32_t TRowRandom::Random(int32_t N)
{
    seed_ = seed_ * 134775813u + 1u;
    if (N <= 0)
        return 0;
    return int32_t((uint64_t(seed_) * uint32_t(N)) >> 32);
}

uint32_t DrawRowSalt() { return platform::NextRandSeed(); }

} // namespace simulation
