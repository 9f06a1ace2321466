#pragma once
// The spectrophotometer driver interface shared by the instrument drivers
// (TSpectroCam, TEyeOne), the application object their measuring loops keep
// alive, and the queue that carries instrument triggers to the GUI thread.
//
// Everything here runs on the GUI thread. A measuring loop returns when
// StopLoop is called (usually from the loop's own callback or from an event
// handled while the loop waits), or when the last owner of the driver lets go
// of it: a driver held by std::shared_ptr is kept alive by its running loop,
// so it is never freed under it.

#include "colour/CMProfile_curves.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <stdexcept>

namespace colour {

// Callback of a Lab loop: L*, a*, b* of one measurement.
using TLabMeasureEvent = std::function<void(float L, float a, float b)>;
// Callback of a spectrum loop: the loop's own curve, refilled at every press.
using TSpectrumMeasureEvent = std::function<void(TSpectralCurveSingle& curve)>;

// Raised by an operation that a driver does not implement.
class EAbstractError : public std::logic_error {
public:
    using std::logic_error::logic_error;
};

// What a measuring loop needs of the application: handling its events.
class ISpectroApplication {
public:
    virtual ~ISpectroApplication() = default;
    // Handles the pending events; when none is pending, waits up to waitMs
    // milliseconds for one (0: does not wait).
    virtual void ProcessMessages(int waitMs) = 0;
};

// The Qt application of this process.
class TQtSpectroApplication : public ISpectroApplication {
public:
    void ProcessMessages(int waitMs) override;
};

// Runs fn on the GUI thread after the events already queued there. Callable
// from any thread. Without an application object fn is dropped.
void QueueToGuiThread(std::function<void()> fn);

class TBaseSpectro : public std::enable_shared_from_this<TBaseSpectro> {
public:
    TBaseSpectro() = default;
    virtual ~TBaseSpectro() = default;
    TBaseSpectro(const TBaseSpectro&) = delete;
    TBaseSpectro& operator=(const TBaseSpectro&) = delete;

    // Window that owns the instrument dialogs (opaque to the drivers).
    void* Owner = nullptr;
    // True while a measuring loop runs; StopLoop clears it.
    bool Looping = false;
    // Callback of the running Lab loop.
    TLabMeasureEvent OnLab;
    // Longest wait of a loop pass for an event, in milliseconds. Instruments
    // polled for their button are asked once per pass.
    int PollIntervalMs = 20;

    virtual bool Connect() = 0;
    virtual bool CalibrateWhite() = 0;
    virtual bool Prepare() = 0;
    virtual bool CalibrateEmission() = 0;
    virtual bool MeasureChromaticity(float& x, float& y) = 0;
    virtual bool MeasureEmissionXYZ(float& X, float& Y, float& Z) = 0;
    virtual bool MeasureEmissionSpectrum(TSpectralCurveSingle& curve) = 0;
    virtual bool MeasureReferenceWhite() = 0;
    virtual bool MeasureEmissionLab(float& L, float& a, float& b) = 0;
    virtual bool MeasureLab(float& L, float& a, float& b) = 0;
    virtual bool IsAvailable() = 0;
    // app may be null: the loop then handles no events while it runs.
    virtual void StartLabLoop(ISpectroApplication* app, TLabMeasureEvent callback) = 0;
    virtual void StartSpectrumLoop(ISpectroApplication* app, TSpectrumMeasureEvent callback) = 0;
    virtual void StopLoop() = 0;

protected:
    // Held by a running loop: keeps a shared-owned driver alive until the
    // loop has returned, and tells the loop when every other owner is gone.
    class TLoopKeeper {
    public:
        explicit TLoopKeeper(TBaseSpectro& driver) : self_(driver.weak_from_this().lock()) {}
        // False once the loop is the driver's last owner.
        bool OwnerAlive() const { return !self_ || self_.use_count() > 1; }

    private:
        std::shared_ptr<TBaseSpectro> self_;
    };

    // One pass's wait: events handled through app, or a plain sleep without one.
    void WaitPass(ISpectroApplication* app);
};

} // namespace colour
