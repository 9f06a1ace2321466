#pragma once
// The parallel machinery of the fabric renderer.
//
// Every parallel step is one fork-join: rows 0 .. H - 1 are cut into N bands
// (h = H div N rows each, the last band taking the rest), every band runs on a
// worker, and the caller waits until all of them are done. Workers are kept in
// a pool between calls; a count of 1 runs the work inline in the calling
// thread. Workers touch only their own rows of a target and read shared data
// that nobody writes meanwhile.
//
// Also here: the worker kinds that clear the simulation buffers of a band, the
// banded resampling of 32-bit bitmaps, and the random tables of the parallel
// steps, which are drawn once per call on the calling thread so that a fixed
// seed gives the same pixels for any number of threads.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "imaging/Bitmap32.h"
#include "imaging/Dib.h"
#include "imaging/ZTypes.h"

namespace simulation {

using imaging::TBitmap32;
using imaging::TDibImage;
using imaging::TRect;

// ---- Fork-join --------------------------------------------------------------

// Rows First .. Last of a band; First > Last for an empty band.
struct TRowBand {
    int32_t First = 0;
    int32_t Last = -1;
    bool Empty() const { return Last < First; }
};

// Band Index of Height rows cut into Count bands: rows Index x h .. Index x h
// + h - 1 with h = Height div Count, the last band up to Height - 1. Count
// below 1 counts as 1.
TRowBand RowBandOf(int32_t Height, int32_t Count, int32_t Index);

// Cuts Height rows into Count bands and runs Fn(First, Last) for every band
// that is not empty, one worker per band, then waits for all of them. Count of
// 1 or less (or a call from inside a worker) runs the bands inline, one after
// the other. When a band raises, the others still run to their end and the
// first exception is raised again in the caller.
void ParallelBands(int32_t Height, int32_t Count, const std::function<void(int32_t First, int32_t Last)>& Fn);

// Runs Fn(0) .. Fn(Count - 1) at once on Threads workers (inline one after the
// other when Threads <= 1) and waits for all; exceptions as ParallelBands.
void ParallelTasks(int32_t Count, int32_t Threads, const std::function<void(int32_t Index)>& Fn);

// A worker: its parameters are its fields, set when it is made on the calling
// thread; Execute does the work on a worker thread.
class TSimWorker {
public:
    virtual ~TSimWorker() = default;
    virtual void Execute() = 0;
};

// Runs every worker's Execute at once, one worker each (inline in order when
// Threads <= 1), and waits for all. Null entries are skipped.
void RunWorkers(const std::vector<TSimWorker*>& Workers, int32_t Threads);

// ---- Lab pixels of the buffers ----------------------------------------------

// The simulation buffers hold Lab pixels: L8 in the low byte, then a8, b8 and
// a fourth byte (yarn slot, or the transparency of the background).
constexpr uint32_t LabPixel(uint8_t L8, uint8_t a8, uint8_t b8, uint8_t Byte3)
{
    return uint32_t(L8) | (uint32_t(a8) << 8) | (uint32_t(b8) << 16) | (uint32_t(Byte3) << 24);
}

// Lab white (255, 128, 128) with byte 3 = 200 on a transparent background,
// 255 otherwise.
constexpr uint32_t LabWhite(bool TransparentBackground)
{
    return LabPixel(255, 128, 128, TransparentBackground ? 200 : 255);
}
// Lab white with byte 3 = 0 (the driver's clear working bitmap).
constexpr uint32_t LabWhiteClear = LabPixel(255, 128, 128, 0);

// Plain white in the RGB of the settings (red in the low byte).
constexpr uint32_t WhiteRgb = 0xFFFFFF;

// The background colour Rgb (red in the low byte) as a Lab pixel through the
// printer profile, byte 3 as LabWhite. White ($FFFFFF) is LabWhite and never
// goes through the profile; without a printer profile every colour is Lab
// white. Calling thread only (the profile's converters are not shared).
uint32_t BackgroundLab(uint32_t Rgb, bool TransparentBackground);

// ---- Worker kinds of the buffer fills ---------------------------------------

// A fill of one buffer, or of its part Part of Parts equal parts (whole
// pixels), so that large buffers can be shared among more workers.
class TFillWorker : public TSimWorker {
public:
    int32_t Part = 0;
    int32_t Parts = 1;
    // Bytes of the whole buffer (0 without one); a copy of the worker.
    virtual size_t Bytes() const = 0;
    virtual std::unique_ptr<TFillWorker> Clone() const = 0;
};

// Every 16-bit pixel of an index map becomes $FFFF (no yarn).
class TFill16 : public TFillWorker {
public:
    explicit TFill16(TDibImage* Map) : Map(Map) {}
    void Execute() override;
    size_t Bytes() const override;
    std::unique_ptr<TFillWorker> Clone() const override { return std::make_unique<TFill16>(*this); }
    TDibImage* Map;
};

// Every pixel of a 32-bit TDibImage becomes White (LabWhite or LabWhiteClear).
class TFillWhiteDib32 : public TFillWorker {
public:
    TFillWhiteDib32(TDibImage* Dib, uint32_t White) : Dib(Dib), White(White) {}
    void Execute() override;
    size_t Bytes() const override;
    std::unique_ptr<TFillWorker> Clone() const override { return std::make_unique<TFillWhiteDib32>(*this); }
    TDibImage* Dib;
    uint32_t White;
};

// Every pixel of a 32-bit TDibImage becomes the colour Rgb as Lab (converted
// when the worker is made, on the calling thread).
class TFillBackGroundDib32 : public TFillWorker {
public:
    TFillBackGroundDib32(TDibImage* Dib, uint32_t Rgb, bool TransparentBackground);
    void Execute() override;
    size_t Bytes() const override;
    std::unique_ptr<TFillWorker> Clone() const override { return std::make_unique<TFillBackGroundDib32>(*this); }
    TDibImage* Dib;
    uint32_t Rgb;
    uint32_t Lab;
};

// Every pixel of a working bitmap becomes White (LabWhite or LabWhiteClear).
class TFillWhiteG32 : public TFillWorker {
public:
    TFillWhiteG32(TBitmap32* Bitmap, uint32_t White) : Bitmap(Bitmap), White(White) {}
    void Execute() override;
    size_t Bytes() const override;
    std::unique_ptr<TFillWorker> Clone() const override { return std::make_unique<TFillWhiteG32>(*this); }
    TBitmap32* Bitmap;
    uint32_t White;
};

// Every pixel of a working bitmap becomes the colour Rgb as Lab.
class TFillBackGroundG32 : public TFillWorker {
public:
    TFillBackGroundG32(TBitmap32* Bitmap, uint32_t Rgb, bool TransparentBackground);
    void Execute() override;
    size_t Bytes() const override;
    std::unique_ptr<TFillWorker> Clone() const override { return std::make_unique<TFillBackGroundG32>(*this); }
    TBitmap32* Bitmap;
    uint32_t Rgb;
    uint32_t Lab;
};

// The buffers of one band. Null members are left alone.
struct TBandBuffers {
    TDibImage* WarpIndexMap = nullptr;     // 16-bit
    TDibImage* WeftIndexMap = nullptr;     // 16-bit
    TDibImage* WeftOverIndexMap = nullptr; // 16-bit, the third set
    TBitmap32* SimulationBuffer = nullptr;
    TDibImage* WarpLayer = nullptr;        // 32-bit
    TDibImage* WeftLayer = nullptr;        // 32-bit
    TDibImage* WeftOverLayer = nullptr;    // 32-bit, the third set
};

// Clears the buffers of a band: index maps to $FFFF; the working bitmap and
// the layers to Lab white when BackgroundColour is $FFFFFF, else to the
// background colour as Lab (BackgroundLab). The third index map and layer only
// WithThirdSet. ThreadCount 1 fills them inline one after the other; otherwise
// one worker per buffer (5 or 7) on ThreadCount threads, large buffers shared
// out in parts when there are more threads than buffers.
void ClearSimulationBuffers(const TBandBuffers& Buffers, bool WithThirdSet, bool TransparentBackground);

// ---- Banded resampling ------------------------------------------------------

// A plan for drawing a source rectangle of a SourceWidth x SourceHeight
// bitmap into a destination rectangle of a DestWidth x DestHeight bitmap
// (rectangles: right column and bottom row outside). The mapping is made from
// the whole rectangles; source pixels outside the source rectangle or the
// bitmap are never read (the kernel is cut there and its weights made whole
// again), destination pixels outside the bitmap are not written. Rectangles
// so far out of proportion that the weights would not fit in memory draw
// nothing.
// Lanczos: a Lanczos kernel of radius 3 sampled in a table with linear
// interpolation, widened by the reduction factor when reducing. Otherwise the
// draft resampler: the mean of the pixels under each target pixel when
// reducing, linear interpolation when enlarging.
class TRectResampler {
public:
    TRectResampler(int32_t SourceWidth, int32_t SourceHeight, const TRect& SourceRect, int32_t DestWidth,
                   int32_t DestHeight, const TRect& DestRect, bool Lanczos);
    ~TRectResampler();
    TRectResampler(const TRectResampler&) = delete;
    TRectResampler& operator=(const TRectResampler&) = delete;

    // The destination rows this plan writes (First > Last: none).
    TRowBand Rows() const;
    // Writes destination rows First .. Last (cut to Rows()). Source and Dest
    // must have the sizes of the plan.
    void Run(const TBitmap32& Source, TBitmap32& Dest, int32_t First, int32_t Last) const;
    void Run(const TDibImage& Source, TDibImage& Dest, int32_t First, int32_t Last) const;

    struct TPlan;

private:
    std::unique_ptr<TPlan> plan_;
};

// Draws rows First .. Last of a plan (one band of ResampleBanded).
class TResample32 : public TSimWorker {
public:
    TResample32(const TRectResampler* Plan, const TBitmap32* Source, TBitmap32* Dest, int32_t First, int32_t Last)
        : Plan(Plan), Source(Source), Dest(Dest), First(First), Last(Last)
    {
    }
    void Execute() override;
    const TRectResampler* Plan;
    const TBitmap32* Source;
    TBitmap32* Dest;
    int32_t First, Last;
};

// Draws SourceRect of Source into DestRect of Dest (rectangles as above) with
// the Lanczos kernel or the draft resampler. Bands > 1 cuts the destination
// rows of the one mapping into that many bands, one worker each: the bytes are
// the same for any band count. Source and Dest must be different bitmaps.
void ResampleBanded(const TBitmap32& Source, TBitmap32& Dest, const TRect& DestRect, const TRect& SourceRect,
                    int32_t Bands, bool Lanczos);

// ---- Random tables of the parallel steps ------------------------------------

// Random values for a parallel step, drawn once per call on the calling thread
// from the system generator (platform/PasRandom.h), at a fixed point of the
// call, and then only read by the workers. A row's walk through the table
// starts at RowStart(row), a function of the row's number in the whole output
// (and of the call's draw), so that no split of the rows among threads or
// bands changes a value.
class TRandomTable {
public:
    TRandomTable() = default;
    // Count values, each Draw() in turn, then one more draw for the row
    // starts. Count below 1 makes a table of one 0.
    TRandomTable(int32_t Count, const std::function<int32_t()>& Draw);
    // Count values Random(Range) (all 0 for Range <= 0, as Random(0) is).
    static TRandomTable Uniform(int32_t Count, int32_t Range);

    int32_t Size() const { return int32_t(values_.size()); }
    const std::vector<int32_t>& Values() const { return values_; }
    // The value at Position, taken modulo Size (never outside the table).
    int32_t At(int64_t Position) const;
    // Position + 1 modulo Size.
    int32_t Next(int32_t Position) const;
    // Where the walk of row Row (counted from the top of the whole output)
    // starts: in 0 .. Size - 1.
    int32_t RowStart(int64_t Row) const;

private:
    std::vector<int32_t> values_{0};
    uint64_t salt_ = 0;
};

// A generator of its own for one row of a parallel step, for steps that draw
// values as they go (one per fibre): the Pascal generator's semantics, its
// seed a function of a salt drawn once per call (DrawRowSalt, calling thread)
// and of the row's number in the whole output.
class TRowRandom {
public:
    TRowRandom(uint32_t Salt, int64_t Row);
    // In 0 .. N - 1; 0 for N <= 0.
    int32_t Random(int32_t N);
    uint32_t Seed() const { return seed_; }

private:
    uint32_t seed_;
};

// One draw from the system generator for TRowRandom.
uint32_t DrawRowSalt();

} // namespace simulation
