// The steps that the fuzz target runs after loading its input as the data
// file, and how they are written in the input: one byte picks the step
// (modulo the number of steps), its arguments follow. A card number is two
// bytes (little end first) taken modulo 1003, less one: -1 to 1001, so
// that the numbers just outside the table come up too; a field number is
// one byte modulo 15 (0 to 14); a text is a length byte and that many
// bytes. Both the target and the seed maker use this file.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace fuzzscript {

enum TStep : std::uint8_t {
    SetField,       // card, field, text
    Empty,          // card
    Swap,           // card, card
    OpenGap,        // card
    CloseGap,       // card
    Search,         // text, current card, change after this many cards (byte), card, field, text
    CsvToMemory,    //
    ExportToFolder, //
    ListLine,       // card
    Count,          //
    GroupDigits,    // text
    CaseMappings,   // text
    SaveAndLoad,    //
    Contains,       // text, text
    EmptyAll,       //
    ReadFields,     // card
    ToAnsi,         // text
    DateText,       // byte (day of the week, less 2), text
    StepCount
};

// Reads a script; past its end every read gives zeros and Done() is true.
class TReader {
public:
    explicit TReader(std::string_view bytes)
        : m_bytes(bytes)
    { }

    bool Done() const { return m_at >= m_bytes.size(); }

    std::uint8_t Byte() { return m_at < m_bytes.size() ? static_cast<std::uint8_t>(m_bytes[m_at++]) : 0; }

    int Card()
    {
        const int low = Byte();
        const int high = Byte();
        return (low | high << 8) % 1003 - 1;
    }

    int Field() { return Byte() % 15; }

    std::string Text()
    {
        const std::size_t length = Byte();
        const std::size_t take = std::min(length, m_bytes.size() - std::min(m_at, m_bytes.size()));
        std::string text(m_bytes.substr(std::min(m_at, m_bytes.size()), take));
        m_at += take;
        return text;
    }

private:
    std::string_view m_bytes;
    std::size_t m_at = 0;
};

// Writes a script, for the seeds.
class TWriter {
public:
    TWriter &Step(TStep step)
    {
        m_bytes += static_cast<char>(step);
        return *this;
    }
    TWriter &Byte(int value)
    {
        m_bytes += static_cast<char>(value);
        return *this;
    }
    TWriter &Card(int n)
    {
        const int value = n + 1;
        m_bytes += static_cast<char>(value & 0xFF);
        m_bytes += static_cast<char>(value >> 8);
        return *this;
    }
    TWriter &Field(int f) { return Byte(f); }
    TWriter &Text(std::string_view text)
    {
        m_bytes += static_cast<char>(text.size());
        m_bytes += text;
        return *this;
    }
    const std::string &Bytes() const { return m_bytes; }

private:
    std::string m_bytes;
};

} // namespace fuzzscript
