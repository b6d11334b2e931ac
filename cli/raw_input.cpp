/*
 * Serves headerless signed 16-bit little-endian samples from a file descriptor through the
 * AudioSource interface. Read passes the block to ReadInto, which alternates between WaitForInput
 * and one read call until the block is full, the input ends or the stop flag is set. Bytes may
 * arrive in pieces of any length, so half an element is carried over to the next read, even across
 * calls. Once m_ended is set, later calls return 0.
 */
#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

#include "audio_input.h"

namespace dtmf2 {
namespace {

constexpr int kStopCheckMs = 100;

class RawSource final : public AudioSource {
public:
    RawSource(int fd, std::int32_t rate, std::int32_t channels, const std::atomic<bool>* stop)
        : m_fd(fd), m_rate(rate), m_channels(channels), m_stop(stop) {}

    std::int32_t Rate() const override { return m_rate; }
    std::int32_t Channels() const override { return m_channels; }

    std::string Note() const override {
        return m_oddByteDropped ? "the last byte was half a sample and was left out" : "";
    }

    // Elements read before a failure are handed out first; the failure comes with the next call.
    std::size_t Read(std::int16_t* out, std::size_t count) override {
        if (!m_failure.empty()) throw InputError(m_failure);
        std::size_t written = 0;
        try {
            ReadInto(out, count, written);
        } catch (const InputError& error) {
            if (written == 0) throw;
            m_failure = error.what();
        }
        return written;
    }

private:
    // Counts through `written` rather than a return value, so that Read knows what was stored
    // before a throw.
    void ReadInto(std::int16_t* out, std::size_t count, std::size_t& written) {
        m_bytes.resize(count * 2);
        while (written < count && !m_ended) {
            if (!WaitForInput()) break;
            // A byte left over from the last read begins the next element.
            const std::size_t have = m_carry ? 1 : 0;
            if (have) m_bytes[0] = m_carryByte;
            // Asks for no more than the block still lacks: with 3 elements missing and one byte
            // carried, 5 bytes are requested, and the total of 6 fits.
            const ssize_t got = ::read(m_fd, m_bytes.data() + have, (count - written) * 2 - have);
            if (got < 0) {
                if (errno == EINTR) continue;
                throw InputError(std::string("read failed (") + std::strerror(errno) + ")");
            }
            if (got == 0) {
                m_ended = true;
                m_oddByteDropped = m_carry;
                break;
            }
            // With one carried byte and 4 new ones the total is 5: two elements are stored and the
            // fifth byte is carried on.
            const std::size_t total = have + static_cast<std::size_t>(got);
            const std::size_t elements = total / 2;
            for (std::size_t i = 0; i < elements; ++i) {
                const auto low = static_cast<unsigned>(m_bytes[2 * i]);
                const auto high = static_cast<unsigned>(m_bytes[2 * i + 1]);
                // The low byte comes first whatever the host's order: 0x34 0x12 gives 0x1234, and
                // 0xFF 0xFF gives -1.
                out[written + i] = static_cast<std::int16_t>(static_cast<std::uint16_t>(low | (high << 8)));
            }
            written += elements;
            m_carry = (total % 2) != 0;
            if (m_carry) m_carryByte = m_bytes[total - 1];
        }
    }

    // Waits in short slices, so that a stop request is seen even when it comes between two reads.
    bool WaitForInput() {
        for (;;) {
            if (m_stop != nullptr && m_stop->load()) {
                m_ended = true;
                return false;
            }
            pollfd watch{m_fd, POLLIN, 0};
            const int ready = ::poll(&watch, 1, kStopCheckMs);
            // A hang-up or an error on the descriptor also counts as ready; the read that follows
            // then tells which it is.
            if (ready > 0) return true;
            if (ready < 0 && errno != EINTR) {
                throw InputError(std::string("read failed (") + std::strerror(errno) + ")");
            }
        }
    }

    int m_fd;
    std::int32_t m_rate;
    std::int32_t m_channels;
    const std::atomic<bool>* m_stop;
    std::vector<unsigned char> m_bytes;
    bool m_carry = false;
    unsigned char m_carryByte = 0;
    bool m_ended = false;
    bool m_oddByteDropped = false;
    std::string m_failure;
};

}  // namespace

std::unique_ptr<AudioSource> OpenRawInput(int fd, std::int32_t rate, std::int32_t channels,
                                          const std::atomic<bool>* stop) {
    return std::make_unique<RawSource>(fd, rate, channels, stop);
}

}  // namespace dtmf2
