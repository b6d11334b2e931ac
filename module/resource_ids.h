// Numbers of the resources the library carries; shared by the resource script and
// the code that reads them back.
#pragma once

#define IDR_TYPELIB 1
#define IDR_MANIFEST 2
#define IDS_PROJNAME 100
#define IDR_REGISTRY_SCRIPT 101
#define IDR_KEY_DETECTOR_SCRIPT 102
#define IDV_VERSION 1
