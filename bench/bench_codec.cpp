// Reading a contact-sized frame field by field, beside a plain copy of the same bytes.
#include "radio/io/buffer_reader.h"
#include "radio/io/buffer_writer.h"

#include <benchmark/benchmark.h>

#include <cstring>

// Builds one frame in memory and times two ways of going through it: a memcpy of the whole, and a
// reader that takes it apart in the order the writer laid it down. Both benchmarks count the same
// bytes, so their throughputs compare directly.
static QByteArray contactFrame()
{
    BufferWriter w;
    w.writeByte(3).writeBytes(QByteArray(32, '\x11')).writeByte(1).writeByte(0).writeByte(2);
    w.writeBytes(QByteArray(64, '\x22')).writeCString(QStringLiteral("Some Contact Name"));
    w.writeUInt32LE(1700000000).writeUInt32LE(-36848461).writeUInt32LE(174763336).writeUInt32LE(1700000001);
    return w.toBytes();
}

static void BM_PlainCopy(benchmark::State &state)
{
    const QByteArray frame = contactFrame();
    // The fields other than the name take 116 bytes (1 + 32 + 3 + 64 + 16), which leaves 140 here
    // for the name.
    char out[256];
    for (auto _ : state) {
        std::memcpy(out, frame.constData(), size_t(frame.size()));
        benchmark::DoNotOptimize(out);
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * frame.size());
}
BENCHMARK(BM_PlainCopy);

static void BM_ReadContactFields(benchmark::State &state)
{
    const QByteArray frame = contactFrame();
    for (auto _ : state) {
        BufferReader r(frame);
        benchmark::DoNotOptimize(r.readByte());
        benchmark::DoNotOptimize(r.readBytes(32));
        // C++ leaves the order of these operands open; as each takes one byte, the next read
        // starts at the same place.
        benchmark::DoNotOptimize(r.readByte() + r.readByte() + r.readInt8());
        benchmark::DoNotOptimize(r.readBytes(64));
        benchmark::DoNotOptimize(r.readCString(32));
        benchmark::DoNotOptimize(r.readUInt32LE() + r.readInt32LE() + r.readInt32LE() + r.readUInt32LE());
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * frame.size());
}
BENCHMARK(BM_ReadContactFields);

BENCHMARK_MAIN();
