// Bytes as the marker objects of the clipboard, pasted into a marker layer
// that allows only some kinds and already holds an object. A refused block
// leaves the layer as it was; an accepted one is copied again and the copy
// must read back. Never a crash, a read outside a list or a hang.

#include <QGuiApplication>

#include <cstddef>
#include <cstdint>
#include <string>

#include "imageview/ZMarkerClipboard.h"
#include "imageview/ZMarkerLayer.h"

using namespace imageview;

namespace {

QGuiApplication& App()
{
    static int argc = 1;
    static char name[] = "fuzz_marker_clipboard";
    static char* argv[] = {name, nullptr};
    static QGuiApplication* app = new QGuiApplication(argc, argv);
    return *app;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    App();
    const QByteArray block(reinterpret_cast<const char*>(data), qsizetype(size));
    TZMarkerLayer layer;
    layer.SetObjectType(AllObjectTypes & ~ObjectTypeBit(otVector));
    TZMarkerObject* first = layer.Objects()->Add();
    first->OType = otLine;
    first->AddNode(-1, 1, 2);
    first->AddNode(-1, 3, 4);
    const uint32_t counter = layer.GroupCounter();
    std::string error;
    if (!layer.PasteBlock(block, error)) {
        if (layer.Objects()->Count() != 1 || layer.GroupCounter() != counter || error.empty())
            __builtin_trap();
        return 0;
    }
    // Pasted groups are numbered from the counter on, never below it.
    for (int32_t i = 1; i < layer.Objects()->Count(); ++i)
        if (layer.Objects()->Items(i)->Group < counter || layer.Objects()->Items(i)->OType == otVector)
            __builtin_trap();
    for (int32_t i = 0; i < layer.Objects()->Count(); ++i) {
        TZMarkerObject* o = layer.Objects()->Items(i);
        (void)o->OutlineCount();
    }
    const QByteArray again = layer.SelectionBlock();
    TCustomMarkerLayer back;
    if (!again.isEmpty() && !ReadMarkerBlock(again, back, error))
        __builtin_trap();
    return 0;
}
