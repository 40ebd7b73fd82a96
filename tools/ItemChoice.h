// The file, item and timestep a subcommand works on, chosen by the user: each
// step false (or null) with the one-line reason naming the file.
#pragma once

#include "foundation/CSmartPtr.h"
#include "model/CItemDef.h"
#include "model/CTidewell.h"
#include "runtime/CString.h"

// `path` opened through the format registry into a new data manager.
bool OpenModelFile(const CString& path, Vorn::CSmartPtr<Vorn::CTidewell>& manager, CString& why);
// Item `number` (from 1) of the open file.
Vorn::CSmartPtr<Vorn::CItemDef> ChooseItem(Vorn::CTidewell& manager, const CString& path, int number, CString& why);
// Whether item `number` has timestep `t` (from 0).
bool HasTimestep(Vorn::CItemDef& item, const CString& path, int number, int t, CString& why);
