/*
 * Drives the Spectrocam instrument through an ISpectroCamLibrary. Each measurement builds an
 * 88-byte request block from a per-kind field table plus a count and an integration time, and
 * points that block at the driver's own result area. The caller then reads doubles back from fixed
 * offsets of that area. Prepare reads the info factor, searches an integration time with NextIT,
 * then measures the reference white that MeasureEmissionLab converts against. StartLabLoop starts
 * the library's control. Presses come back through TTriggerRelay as queued HandleMessage calls
 * that only set Triggered, which the loop polls.
 */
#include "colour/SpectroCam.h"

#include "colour/SpectroCamSimulator.h"

#include <chrono>
#include <cmath>
#include <cstring>
#include <thread>

namespace colour {

namespace {

// Writes v as four little-endian bytes, whatever the host order; negative values go through their
// two's-complement pattern. For example, 4996 (0x1384) becomes the bytes 84 13 00 00.
void Put32(uint8_t* block, size_t offset, int32_t v)
{
    const uint32_t u = static_cast<uint32_t>(v);
    block[offset] = static_cast<uint8_t>(u);
    block[offset + 1] = static_cast<uint8_t>(u >> 8);
    block[offset + 2] = static_cast<uint8_t>(u >> 16);
    block[offset + 3] = static_cast<uint8_t>(u >> 24);
}

// The 32-bit fields at offsets 0 to 76 of each request, by kind; fields the
// driver does not set are 0. Offset 12 (count) and 40 (integration time) are
// filled from the arguments.
constexpr int32_t RequestFields[5][20] = {
    // 0  4  8  12 16 20 24 28 32 36 40 44 48 52 56  60 64 68  72 76
    {0, 3, 0, 0, 0, 2, 1, 0, 6, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0},   // XYZ
    {0, 6, 0, 0, 0, 2, 1, 0, 6, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0},   // chromaticity
    {0, 0, 0, 0, 1, 2, 1, 0, 6, 0, 0, 0, 0, 1, 30, 1, 1, 17, 0, 0}, // reflectance
    {0, 2, 0, 0, 1, 0, 1, 0, 6, 0, 0, 0, 0, 0, 8, 0, 0, 0, 0, 0},   // dark
    {0, 2, 0, 0, 0, 0, 1, 0, 6, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0},   // integration search
};

} // namespace

// Carries the library's trigger notification to the GUI thread. The library
// holds a plain pointer to it while control runs; queued deliveries hold a
// weak one and are dropped once the driver is gone.
struct TSpectroCam::TTriggerRelay : std::enable_shared_from_this<TTriggerRelay> {
    TSpectroCam* driver = nullptr; // GUI thread only
    bool hooked = false;           // GUI thread only

    // The library may call this on any thread, so it only takes a weak reference and queues.
    // weak_from_this works because the relay is created only by make_shared in the constructor.
    // The driver pointer and hooked are read inside the queued call, on the GUI thread.
    static void Notify(void* context, uint32_t message, uintptr_t wParam, intptr_t lParam)
    {
        if (!context)
            return;
        std::weak_ptr<TTriggerRelay> weak = static_cast<TTriggerRelay*>(context)->weak_from_this();
        QueueToGuiThread([weak, message, wParam, lParam] {
            auto relay = weak.lock();
            if (relay && relay->driver && relay->hooked) {
                bool handled = false;
                relay->driver->HandleMessage(message, wParam, lParam, handled);
            }
        });
    }
};

TSpectroCam::TSpectroCam(std::shared_ptr<ISpectroCamLibrary> library, void* owner)
    : lib_(std::move(library)), result_(SpectroCamResultAreaSize, 0), relay_(std::make_shared<TTriggerRelay>())
{
    Owner = owner;
    relay_->driver = this;
    Wait = [](int ms) {
        if (ms > 0)
            std::this_thread::sleep_for(std::chrono::milliseconds(ms));
    };
}

// The relay is unhooked and detached before control stops, so a press still queued is dropped on
// delivery instead of reaching a destroyed driver. Exit comes last.
TSpectroCam::~TSpectroCam()
{
    Looping = false;
    relay_->hooked = false;
    relay_->driver = nullptr;
    if (lib_) {
        lib_->StopControl();
        lib_->Exit();
    }
}

// The simulated path uses the given simulator or a fresh default one and never writes error. The
// loader path leaves its message in error when it returns null.
std::shared_ptr<TSpectroCam> TSpectroCam::Create(const TSpectroCamConfig& config, void* owner, std::string& error)
{
    std::shared_ptr<ISpectroCamLibrary> lib;
    if (config.Simulated)
        lib = config.Simulator ? config.Simulator : std::make_shared<TSimulatedSpectroCam>();
    else
        lib = LoadSpectroCamLibrary(config.LibraryPath, config.SerialPorts, error);
    if (!lib)
        return nullptr;
    return std::make_shared<TSpectroCam>(std::move(lib), owner);
}

// The block is zeroed and the kind's 20 table fields cover bytes 0 to 79; count and integration
// time then overwrite offsets 12 and 40. The table rows are indexed by the TRequest value, so they
// must stay in enum order. The result address is copied in host order at pointer width, filling
// bytes 80 to 87 on a 64-bit system.
void TSpectroCam::FillRequest(uint8_t* block, TRequest kind, int32_t count, int32_t integrationTime, void* resultArea)
{
    std::memset(block, 0, SpectroCamRequestSize);
    const int32_t* fields = RequestFields[static_cast<int>(kind)];
    for (size_t i = 0; i < 20; ++i)
        Put32(block, i * 4, fields[i]);
    Put32(block, 12, count);
    Put32(block, 40, integrationTime);
    std::memcpy(block + SpectroCamResultAddressOffset, &resultArea, sizeof resultArea);
}

// The library does the conversion. With the simulator, 2 ms at 4996 gives 2000 / 4996 = 0, which
// MeasureXYZ raises to its floor of 4.
int32_t TSpectroCam::Count(int32_t ms) { return lib_->mSec2MeasureCnt(ms, IntegrationTime); }

// Measuring callers treat only a 0 result as failure; any other value counts as success.
int32_t TSpectroCam::Execute(TRequest kind, int32_t count, int32_t integrationTime)
{
    alignas(8) uint8_t block[SpectroCamRequestSize];
    std::fill(result_.begin(), result_.end(), 0);
    FillRequest(block, kind, count, integrationTime, result_.data());
    return lib_->ExecuteRequest(SpectroCamRequestMeasure, block);
}

// memcpy reads a double at any offset, since offsets such as 868 are not multiples of 8.
double TSpectroCam::ResultDouble(size_t offset) const
{
    double v;
    std::memcpy(&v, result_.data() + offset, sizeof v);
    return v;
}

void TSpectroCam::StopControlIfRunning()
{
    if (lib_->ControlRunning() == 1)
        lib_->StopControl();
}

bool TSpectroCam::MeasureXYZ(double* xyz)
{
    if (Execute(TRequest::XYZ, std::max(4, Count(MinMeasureTime)), IntegrationTime) == 0)
        return false;
    for (int i = 0; i < 3; ++i)
        xyz[i] = ResultDouble(SpectroCamXYZOffset + 8 * i);
    return true;
}

// Only the status decides. It starts at 1, so a library that leaves it untouched counts as
// answering. A port that reports not-answering is closed and the next name is tried.
bool TSpectroCam::Connect()
{
    for (int n = 1; n <= 10; ++n) {
        const int32_t port = lib_->Open_Serial("COM" + std::to_string(n));
        if (port == -1)
            continue;
        int32_t status = 1;
        lib_->Init(Owner, port, SpectroCamInitMode, status);
        if (status != SpectroCamStatusNotAnswering)
            return true;
        // Something else answers on this port: leave it free.
        lib_->Close_Serial(port);
    }
    return false;
}

bool TSpectroCam::CalibrateWhite() { return lib_->WhiteDlg(Owner) != 0; }

// A failed info request leaves the zeroed block, giving a factor of 0, which skips the search. The
// return value is that of the reference-white measurement.
bool TSpectroCam::Prepare()
{
    StopControlIfRunning();

    alignas(8) uint8_t info[SpectroCamInfoSize] = {};
    lib_->ExecuteRequest(SpectroCamRequestInfo, info);
    double factor;
    std::memcpy(&factor, info + SpectroCamInfoFactorOffset, sizeof factor);
    InfoFactor = static_cast<float>(factor);

    // Integration-time search. The target needs a usable factor; without
    // one the current integration time stays.
    if (std::isfinite(InfoFactor) && InfoFactor > 0) {
        // For example, a factor of 0.5 gives a target of 2000.
        const double target = static_cast<double>(1000.0L / InfoFactor);
        lib_->NextIT(nullptr, 0.0);
        int32_t current = IntegrationTime;
        int32_t last = IntegrationTime;
        for (int step = 0; step < MaxIntegrationSteps; ++step) {
            const int32_t r = Execute(TRequest::IntegrationSearch, 1, current);
            if (r != 1 && r != -1064)
                break;
            // The proposal is taken as its low 16 bits, unsigned, so it lies in 0 to 65535. A
            // repeated proposal ends the search.
            const int32_t t = static_cast<uint16_t>(lib_->NextIT(result_.data(), target));
            last = t;
            if (t == current)
                break;
            current = t;
        }
        // If the first request fails, last still holds the old IntegrationTime, which therefore
        // stays.
        IntegrationTime = last;
    }

    return MeasureReferenceWhite();
}

// With the simulator at 4996, 2000 ms gives 2,000,000 / 4996 = 400 measurements, above the floor
// of 5. The filled area then becomes the dark level.
bool TSpectroCam::CalibrateEmission()
{
    if (Execute(TRequest::Dark, std::max(5, Count(2000)), IntegrationTime) == 0)
        return false;
    lib_->SetAsDarkLevel(result_.data());
    return true;
}

bool TSpectroCam::MeasureChromaticity(float& x, float& y)
{
    // A rejected request gives no chromaticity: the outputs stay as they were.
    if (Execute(TRequest::Chromaticity, std::max(4, Count(MinMeasureTime)), IntegrationTime) == 0)
        return false;
    x = static_cast<float>(ResultDouble(SpectroCamChromaOffset));
    y = static_cast<float>(ResultDouble(SpectroCamChromaOffset + 8));
    return true;
}

bool TSpectroCam::MeasureEmissionXYZ(float& X, float& Y, float& Z)
{
    double xyz[3];
    if (!MeasureXYZ(xyz))
        return false;
    X = static_cast<float>(xyz[0]);
    Y = static_cast<float>(xyz[1]);
    Z = static_cast<float>(xyz[2]);
    return true;
}

bool TSpectroCam::MeasureEmissionSpectrum(TSpectralCurveSingle&) { return false; }

// A failed measurement keeps the previous white.
bool TSpectroCam::MeasureReferenceWhite()
{
    double xyz[3];
    if (!MeasureXYZ(xyz))
        return false;
    std::copy(xyz, xyz + 3, WhiteXYZ);
    double lab[3] = {0, 0, 0};
    lib_->XYZ2Lab(lab, WhiteXYZ, nullptr);
    return true;
}

// The pause comes between the measurement and the conversion, and is skipped when Wait is empty.
bool TSpectroCam::MeasureEmissionLab(float& L, float& a, float& b)
{
    double xyz[3];
    if (!MeasureXYZ(xyz))
        return false;
    if (Wait)
        Wait(1000);
    double lab[3] = {0, 0, 0};
    lib_->XYZ2Lab(lab, xyz, WhiteXYZ);
    L = static_cast<float>(lab[0]);
    a = static_cast<float>(lab[1]);
    b = static_cast<float>(lab[2]);
    return true;
}

// The reflectance request uses 16 measurements and integration time 0. The null white leaves the
// white to the library.
bool TSpectroCam::MeasureLab(float& L, float& a, float& b)
{
    if (Execute(TRequest::Reflectance, 16, 0) == 0)
        return false;
    double xyz[3];
    for (int i = 0; i < 3; ++i)
        xyz[i] = ResultDouble(SpectroCamXYZOffset + 8 * i);
    double lab[3] = {0, 0, 0};
    lib_->XYZ2Lab(lab, xyz, nullptr);
    L = static_cast<float>(lab[0]);
    a = static_cast<float>(lab[1]);
    b = static_cast<float>(lab[2]);
    return true;
}

bool TSpectroCam::IsAvailable() { return true; }

// The control block sets offsets 4 and 8 to 1, 16 to the trigger message, 20 to 10000 and the
// float at 56, and routes presses to the relay. The loop never runs if control fails to start.
void TSpectroCam::StartLabLoop(ISpectroApplication* app, TLabMeasureEvent callback)
{
    if (!callback || Looping)
        return;
    TLoopKeeper keeper(*this); // first: the driver outlives everything below

    StopControlIfRunning();
    TSpectrocamControlBlock control{};
    control.Fields[1] = 1;
    control.Fields[2] = 1;
    control.Fields[4] = static_cast<int32_t>(SpectroCamTriggerMessage);
    control.Fields[5] = 10000;
    const float period = 0.3f;
    std::memcpy(&control.Fields[14], &period, sizeof period);
    control.Notify = &TTriggerRelay::Notify;
    control.Context = relay_.get();
    if (lib_->StartControl(control) == 0)
        return;
    if (!app) {
        // Presses reach the driver only through the application's events:
        // without them the loop could never measure nor end.
        StopControlIfRunning();
        return;
    }
    // Hooked only after control started. Triggered is cleared so that an earlier press does not
    // start a measurement.
    relay_->hooked = true;
    Triggered = false;

    OnLab = std::move(callback);
    Looping = true;
    // A failed measurement still clears Triggered, so that press is consumed.
    while (Looping && keeper.OwnerAlive()) {
        if (Triggered && OnLab) {
            float L = 0, a = 0, b = 0;
            const bool measured = MeasureLab(L, a, b);
            if (measured) {
                TLabMeasureEvent onLab = OnLab; // the callback may replace OnLab
                onLab(L, a, b);
            }
            Triggered = false;
        }
        if (!Looping)
            break;
        WaitPass(app);
    }
    // Unhooking before StopControl drops presses still queued for the GUI thread.
    Looping = false;
    relay_->hooked = false;
    StopControlIfRunning();
}

void TSpectroCam::StartSpectrumLoop(ISpectroApplication*, TSpectrumMeasureEvent)
{
    throw EAbstractError("Abstract error: the Spectrocam driver has no spectrum loop");
}

void TSpectroCam::StopLoop() { Looping = false; }

void TSpectroCam::HandleMessage(uint32_t, uintptr_t wParam, intptr_t, bool&)
{
    if (wParam == SpectroCamTriggerWParam)
        Triggered = true;
}

} // namespace colour
