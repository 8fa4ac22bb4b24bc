#pragma once

#include <cstdio>
#include <string>
#include <utility>

#include "store/UnitSankuRecord.h"
#include "support/RecordBuilder.h"

// An offspring record whose 62 ancestors (breadth-first: sire, dam, sire's sire, ...)
// carry distinct numbers "19000001kk" and names "ANCkk" unless a test sets them.
struct TPedigreeBuilder
{
    std::string Rec;

    explicit TPedigreeBuilder(const std::string& ketto = "2020100001")
    {
        Rec = MakeSanku(ketto, ketto.substr(0, 4));
        for (int k = 0; k < SankuLayout::SlotCount; ++k) {
            char num[16], name[16];
            std::snprintf(num, sizeof num, "19%08d", 100 + k);
            std::snprintf(name, sizeof name, "ANC%02d", k);
            Set(k, num, name);
        }
    }
    static std::string Pad(const std::string& s, std::size_t n)
    {
        std::string out = s;
        out.resize(n, ' ');
        return out;
    }
    // Number and name (CP932) of ancestor k.
    TPedigreeBuilder& Set(int k, const std::string& number, const std::string& name)
    {
        const std::size_t at = SankuLayout::KettoBlockOffset + SankuLayout::SlotOffset(k);
        Rec.replace(at, 10, Pad(number, 10));
        Rec.replace(at + 10, 36, Pad(name, 36));
        return *this;
    }
    // Ancestor k takes the number and name of ancestor from.
    TPedigreeBuilder& Same(int k, int from)
    {
        const std::size_t a = SankuLayout::KettoBlockOffset + SankuLayout::SlotOffset(from);
        return Set(k, Rec.substr(a, 10), Rec.substr(a + 10, 36));
    }
    // Bytes at a record offset.
    TPedigreeBuilder& At(std::size_t offset, const std::string& bytes)
    {
        Rec.replace(offset, bytes.size(), bytes);
        return *this;
    }
};
