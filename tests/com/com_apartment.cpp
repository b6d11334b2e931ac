// Every COM test program runs in one single-threaded apartment, as the component's
// apartment-threaded clients do.
#include <windows.h>
#include <objbase.h>

namespace {

class SingleThreadedApartment {
public:
    SingleThreadedApartment() noexcept : m_hr(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED)) {}
    ~SingleThreadedApartment() {
        if (SUCCEEDED(m_hr)) {
            CoUninitialize();
        }
    }
    SingleThreadedApartment(const SingleThreadedApartment&) = delete;
    SingleThreadedApartment& operator=(const SingleThreadedApartment&) = delete;

private:
    HRESULT m_hr;
};

const SingleThreadedApartment g_apartment;

}  // namespace
