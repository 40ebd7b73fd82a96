// CStatistic: reduces every timestep of one item to one data object on the
// item's own geometry: per value, the minimum, maximum, mean or standard
// deviation over time of the values that are defined. The item is read one
// timestep at a time; several statistics can be had from one read of each
// timestep (Calculate). A caller-supplied progress interface follows the run
// and can cancel it.
//
// A result is a new object from the bridge's AllocateItemData: where a value
// is undefined in every timestep it keeps what the bridge delivered. Minimum
// and maximum keep the values' own kind (float or double); mean and standard
// deviation are doubles (floats on a regular grid, which holds floats only).
//
// A null result means the run was cancelled (Cancelled()) or failed: a
// timestep could not be read, or the item has no data object to hold the
// result; LastError() then says why in one line naming the file.
#pragma once

#include "foundation/CSmartPtr.h"
#include "runtime/CString.h"
#include "statistics/IProgressGUI.h"
#include "tidewell_export.h"

namespace Vorn {

class AData;
class CItemDef;

class TIDEWELL_EXPORT CStatistic {
public:
    enum EStatistic : unsigned { Min = 1, Max = 2, Mean = 4, StdVar = 8, All = 15 };
    // One object per statistic asked for; all null when the run was
    // cancelled or failed.
    struct CResults {
        CSmartPtr<AData> min, max, mean, stdVar;
    };

    explicit CStatistic(CSmartPtr<CItemDef> item);
    CStatistic(const CStatistic& o) = default;
    CStatistic& operator=(const CStatistic& o) = default;
    virtual ~CStatistic();

    // Not owned; it must outlive the calculations. Calls its Begin().
    void SetProgressGUI(IProgressGUI* gui);

    CSmartPtr<AData> CalculateMin();
    CSmartPtr<AData> CalculateMax();
    CSmartPtr<AData> CalculateMean();
    CSmartPtr<AData> CalculateStdVar();
    // The statistics of `which` (EStatistic bits) in one pass.
    CResults Calculate(unsigned which);

    // After a null result: whether the progress interface cancelled the run;
    // otherwise LastError() holds the reason.
    bool Cancelled() const { return m_cancelled; }
    const CString& LastError() const { return m_lastError; }

    // How the work is shared out: the threads that combine the values (0: as
    // many as OpenMP offers; by default one, which measured fastest on a
    // shared machine); the timesteps read before they are combined in one
    // pass (0, the default: one for the extremes, two with the mean or the
    // standard deviation, four with the deviation and the extremes); and whether the next group of timesteps is read while the
    // last one is combined (then the combining runs on one thread).
    void Parallelism(int threads, bool readAhead, int group = 0) {
        m_threads = threads;
        m_readAhead = readAhead;
        m_group = group;
    }

private:
    CSmartPtr<AData> One(EStatistic which, const char* caption);
    CResults Run(unsigned which, const char* caption);
    CResults Fail(const CString& why);
    static int DefaultGroup(unsigned which);

    CSmartPtr<CItemDef> m_item;
    IProgressGUI* m_progress = nullptr;
    bool m_cancelled = false;
    CString m_lastError;
    int m_threads = 1;
    bool m_readAhead = false;
    int m_group = 0;
};

} // namespace Vorn
