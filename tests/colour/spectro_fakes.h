/*
 * Provides test doubles for the two vendor library interfaces and for the application loop the
 * driver tests run in. Each recording class answers from queues and fields the test fills
 * beforehand, and Pop supplies a fixed default once a queue runs dry, so an unscripted call
 * behaves the same every time. The SpectroCam double reads and writes raw byte offsets in request
 * blocks and result areas, copying doubles with PutDouble, and its Press replays the notification
 * the driver registered through StartControl. TScriptedApplication counts passes of the driver's
 * message loop and can stop that loop after a set number of passes.
 */
#pragma once
// Recording stand-ins for the instrument libraries: every call is written to
// Calls as text, request blocks are kept byte for byte, and the answers are
// scripted.

#include "colour/BaseSpectro.h"
#include "colour/EyeOneLibrary.h"
#include "colour/SpectroCamLibrary.h"

#include <QCoreApplication>

#include <cstring>
#include <deque>
#include <functional>
#include <map>
#include <string>
#include <vector>

namespace spectrotest {

// Removes and returns the front of the queue, or gives otherwise when the queue is empty: Pop on
// {3} gives 3 first and then the default.
inline int32_t Pop(std::deque<int32_t>& q, int32_t otherwise)
{
    if (q.empty())
        return otherwise;
    int32_t v = q.front();
    q.pop_front();
    return v;
}

inline void PutDouble(void* area, size_t offset, double v)
{
    // memcpy writes at any byte offset, with none of the alignment a cast to double* would need.
    std::memcpy(static_cast<uint8_t*>(area) + offset, &v, sizeof v);
}

struct TRecordingSpectroCam : colour::ISpectroCamLibrary {
    std::vector<std::string> Calls;
    // ExecuteRequest(17, ...): the 88 bytes of each block, and its result area.
    std::vector<std::vector<uint8_t>> Requests;
    // Each pointer is copied out of bytes 80 onward of its block, so a null there means there is
    // no area to fill.
    std::vector<void*> ResultAreas;

    std::map<std::string, int32_t> Ports;    // port name -> handle; others give -1
    std::map<int32_t, int32_t> InitStatus;   // handle -> status after Init (0 unless given)
    std::deque<int32_t> RequestResults;      // of ExecuteRequest(17); 1 when empty
    std::deque<int32_t> NextITResults;       // of NextIT with an area; 0 when empty
    // The target of each NextIT call that came with an area, in call order.
    std::vector<double> NextITTargets;
    double InfoFactor = 2.0;
    int32_t MeasureCount = 0;                // what mSec2MeasureCnt returns
    int32_t Running = 0;                     // what ControlRunning returns
    int32_t StartResult = 1;
    int32_t WhiteDlgResult = 1;
    double XYZ[3] = {41.5, 43.25, 47.125};   // written at 868 of every answered request
    double Chroma[2] = {0.3125, 0.328125};   // written at 892
    double LabOut[3] = {50.5, 10.25, -20.125};
    std::vector<std::vector<double>> XYZ2LabInputs; // xyz then white (empty when null)
    ::TSpectrocamControlBlock Control{};

    int32_t Open_Serial(const std::string& port) override
    {
        Calls.push_back("Open_Serial(" + port + ")");
        auto it = Ports.find(port);
        // Unlisted ports give -1, so a driver that tries several ports sees a failure for each
        // unknown name.
        return it == Ports.end() ? -1 : it->second;
    }
    void Close_Serial(int32_t port) override { Calls.push_back("Close_Serial(" + std::to_string(port) + ")"); }
    int32_t Init(void* owner, int32_t port, int32_t mode, int32_t& status) override
    {
        // The logged status is the value passed in, before it is overwritten below; the call
        // always returns 1.
        Calls.push_back("Init(" + std::to_string(reinterpret_cast<uintptr_t>(owner)) + "," + std::to_string(port) +
                        "," + std::to_string(mode) + "," + std::to_string(status) + ")");
        auto it = InitStatus.find(port);
        status = it == InitStatus.end() ? 0 : it->second;
        return 1;
    }
    int32_t WhiteDlg(void* owner) override
    {
        Calls.push_back("WhiteDlg(" + std::to_string(reinterpret_cast<uintptr_t>(owner)) + ")");
        return WhiteDlgResult;
    }
    int32_t ExecuteRequest(int32_t code, void* block) override
    {
        Calls.push_back("ExecuteRequest(" + std::to_string(code) + ")");
        auto* bytes = static_cast<uint8_t*>(block);
        // Code 40 is answered with InfoFactor at byte 512 and is neither stored nor counted, so
        // Requests and ResultAreas hold only the other codes.
        if (code == 40) {
            PutDouble(bytes, 512, InfoFactor);
            return 1;
        }
        // Keeps a byte copy so the test can inspect the block after the driver has reused or freed
        // it.
        Requests.emplace_back(bytes, bytes + colour::SpectroCamRequestSize);
        void* area = nullptr;
        std::memcpy(&area, bytes + 80, sizeof area);
        ResultAreas.push_back(area);
        const int32_t r = Pop(RequestResults, 1);
        // A zero result or a null area leaves the area untouched; otherwise XYZ goes to bytes 868,
        // 876 and 884 and the chromaticity to 892 and 900.
        if (r != 0 && area) {
            for (int i = 0; i < 3; ++i)
                PutDouble(area, 868 + 8 * i, XYZ[i]);
            PutDouble(area, 892, Chroma[0]);
            PutDouble(area, 900, Chroma[1]);
        }
        return r;
    }
    int32_t NextIT(const void* resultArea, double target) override
    {
        // A null area is logged with its target and answered 0 without using the queue.
        if (!resultArea) {
            Calls.push_back("NextIT(null," + std::to_string(target) + ")");
            return 0;
        }
        Calls.push_back("NextIT(area)");
        NextITTargets.push_back(target);
        return Pop(NextITResults, 0);
    }
    int32_t mSec2MeasureCnt(int32_t ms, int32_t integrationTime) override
    {
        Calls.push_back("mSec2MeasureCnt(" + std::to_string(ms) + "," + std::to_string(integrationTime) + ")");
        return MeasureCount;
    }
    void SetAsDarkLevel(const void* resultArea) override
    {
        // Logged as area only when given the most recent result area from ExecuteRequest, which
        // shows the driver passed back the buffer it measured into.
        Calls.push_back(resultArea && !ResultAreas.empty() && resultArea == ResultAreas.back()
                            ? "SetAsDarkLevel(area)"
                            : "SetAsDarkLevel(?)");
    }
    void XYZ2Lab(double* lab, const double* xyz, const double* white) override
    {
        Calls.push_back(white ? "XYZ2Lab(white)" : "XYZ2Lab(null)");
        // With a null white only the three XYZ values are stored.
        std::vector<double> in(xyz, xyz + 3);
        if (white)
            in.insert(in.end(), white, white + 3);
        XYZ2LabInputs.push_back(in);
        for (int i = 0; i < 3; ++i)
            lab[i] = LabOut[i];
    }
    int32_t StartControl(const ::TSpectrocamControlBlock& block) override
    {
        Calls.push_back("StartControl");
        Control = block;
        // Running becomes 1 only when the start succeeds, i.e. StartResult is nonzero.
        if (StartResult != 0)
            Running = 1;
        return StartResult;
    }
    void StopControl() override
    {
        Calls.push_back("StopControl");
        Running = 0;
    }
    int32_t ControlRunning() override
    {
        Calls.push_back("ControlRunning");
        return Running;
    }
    void Exit() override { Calls.push_back("Exit"); }

    // The instrument's button, as the library signals it.
    void Press(uintptr_t wParam = colour::SpectroCamTriggerWParam)
    {
        // Does nothing until StartControl has supplied a block with a Notify function; the second
        // argument is Fields[4] of that block.
        if (Control.Notify)
            Control.Notify(Control.Context, static_cast<uint32_t>(Control.Fields[4]), wParam, 0);
    }
};

struct TRecordingEyeOne : colour::IEyeOneLibrary {
    std::vector<std::string> Calls;
    std::string DeviceType = "EyeOne";
    std::deque<int32_t> Keys;          // of KeyPressed; 4 when empty
    std::deque<int32_t> TriggerResults; // 0 when empty
    std::deque<int32_t> ReadResults;    // of GetTriStimulus and GetSpectrum; 0 when empty
    int32_t ConnectedResult = 0;
    int32_t CalibrateResult = 0;
    // Filled with 0.25, 0.26, up to 0.60 by the constructor; tristimulus reads copy the first
    // three, spectrum reads all 36.
    float Values[36];

    TRecordingEyeOne()
    {
        for (int i = 0; i < 36; ++i)
            Values[i] = 0.25f + 0.01f * static_cast<float>(i);
    }

    int32_t IsConnected() override { Calls.push_back("IsConnected"); return ConnectedResult; }
    int32_t KeyPressed() override { Calls.push_back("KeyPressed"); return Pop(Keys, 4); }
    int32_t Calibrate() override { Calls.push_back("Calibrate"); return CalibrateResult; }
    int32_t TriggerMeasurement() override { Calls.push_back("Trigger"); return Pop(TriggerResults, 0); }
    int32_t SetOption(const std::string& key, const std::string& value) override
    {
        Calls.push_back(key + "=" + value);
        return 0;
    }
    std::string GetOption(const std::string& key) override
    {
        Calls.push_back("GetOption(" + key + ")");
        if (key == "DeviceType")
            return DeviceType;
        if (key == "SerialNumber")
            return "1234567";
        return "";
    }
    // A failed read leaves the buffer as it was, as a library may.
    int32_t GetTriStimulus(float* values, int32_t index) override
    {
        Calls.push_back("GetTriStimulus(" + std::to_string(index) + ")");
        const int32_t r = Pop(ReadResults, 0);
        // Only a zero result copies; any other leaves the caller's buffer as it was.
        if (r == 0)
            std::memcpy(values, Values, 3 * sizeof(float));
        return r;
    }
    int32_t GetSpectrum(float* values, int32_t index) override
    {
        Calls.push_back("GetSpectrum(" + std::to_string(index) + ")");
        const int32_t r = Pop(ReadResults, 0);
        if (r == 0)
            std::memcpy(values, Values, sizeof Values);
        return r;
    }
};

// An application whose passes are counted and scripted: Actions[n] runs at
// the start of pass n; queued events (instrument triggers) are then handled.
struct TScriptedApplication : colour::ISpectroApplication {
    int Passes = 0;
    int MaxPasses = 1000; // a loop still running then is stopped through Stop
    std::map<int, std::function<void()>> Actions;
    std::function<void()> Stop;

    void ProcessMessages(int) override
    {
        // The action is looked up before the pass is counted, so Actions[0] runs on the first
        // call.
        auto it = Actions.find(Passes);
        ++Passes;
        if (it != Actions.end())
            it->second();
        // Posted Qt events are handled after the action, within the same pass.
        QCoreApplication::processEvents();
        // Once Passes reaches MaxPasses, Stop runs on this and every later pass until the driver's
        // loop returns.
        if (Passes >= MaxPasses && Stop)
            Stop();
    }
};

} // namespace spectrotest
