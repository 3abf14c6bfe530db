// The module's entry function, the one name a host looks up: it makes an instance and returns its
// descriptor record. Declared once here, with the interface's calling convention, for the module and for
// every program and test that links the plug-in directly.
#pragma once

#include "host/VstInterface.h"

extern "C" vst::AEffect* KORVAL_VST_CALL VSTPluginMain(vst::audioMasterCallback hostCallback);
