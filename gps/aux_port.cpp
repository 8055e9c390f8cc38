/*
 * Wraps the auxiliary serial port so that an extension can claim it and scripts hear its open,
 * close and data events; one instance pointer and a fallback notify window are kept globally.
 */
#include "gps/aux_port.h"

#include "map/services/script_events.h"

namespace {

HWND g_mainWindow = nullptr;
CAuxPort* g_aux = nullptr;

}  // namespace

void CAuxPort::SetMainWindow(HWND window) {
    g_mainWindow = window;
}

CAuxPort* CAuxPort::GetAux() {
    return g_aux;
}

void CAuxPort::SetAux(CAuxPort* aux) {
    g_aux = aux;
}

bool CAuxPort::Open(HWND notify, bool buffered) {
    if (!port_.Open(nullptr)) return false;
    // With no notify window given, the reader reports to the window set by SetMainWindow.
    if (!port_.IsReading()) port_.StartReader(notify ? notify : g_mainWindow, buffered);
    // The claiming extension hears of it before the scripts.
    if (claim_) claim_->Aux(port_.Descriptor(), 1, claimHandle_, nullptr, 0);
    FireScriptEvent(source_, kOnOpen, true, 0);
    return true;
}

void CAuxPort::Close() {
    // Scripts, then the claiming extension, hear of the close while the port is still open.
    FireScriptEvent(source_, kOnClose, true, 0);
    if (claim_) claim_->Aux(port_.Descriptor(), 2, claimHandle_, nullptr, 0);
    port_.Close();
}

void CAuxPort::OnReceive(const uint8_t* buffer, int length) {
    // A claimed port sends every received chunk to the extension alone, and scripts get no comm
    // event.
    if (claim_) {
        if (buffer)
            claim_->Aux(port_.Descriptor(), 3, claimHandle_, reinterpret_cast<const char*>(buffer),
                        length);
        else
            claim_->Aux(port_.Descriptor(), 3, claimHandle_, nullptr, 0);
        return;
    }
    // commEvent_ holds 2 only while the script event runs, and is 0 again after it.
    commEvent_ = 2;
    FireScriptEvent(source_, kOnComm, true, 0);
    commEvent_ = 0;
}

void CAuxPort::SetClaim(IAuxExtension* extension, void* handle) {
    claim_ = extension;
    claimHandle_ = handle;
}

void CAuxPort::ClearClaim() {
    claim_ = nullptr;
    claimHandle_ = nullptr;
}
