#pragma once
// What a unit's versions must be to hold a feature, in hundredths (0: no condition). FwAlt is the
// first 1.x firmware that has it, beside Fw for 2.x; a 1.x firmware never reaches a 2.x Fw.

struct VersionNeed {
    int Fw = 0;
    int FwAlt = 0;
    int Hw = 0;

    constexpr bool HeldBy(int fw, int hw) const {
        constexpr int kFirst2x = 200;
        const bool fwOk = Fw == 0 || fw >= Fw || (FwAlt > 0 && FwAlt <= fw && fw < kFirst2x);
        return fwOk && (Hw == 0 || hw >= Hw);
    }
};
