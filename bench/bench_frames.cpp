// Frames decoded per second through Connection::onFrameReceived, debug log on as in production (the
// memory log formats and keeps every line; the console sink is discarded so the terminal is not what
// is measured), beside a plain copy of the same bytes in the same run.
#include "radio/connection/connection.h"
#include "radio/connection/tcp_connection.h"
#include "radio/io/buffer_writer.h"

#include <QCoreApplication>
#include <benchmark/benchmark.h>

#include <cstring>

namespace {
// Times the receive path at two depths against a memcpy loop. A stub link hands whole frames
// straight to decoding, while a TCP subclass gets one long chunk that must first be cut into
// frames; both draw on the same list of sample frames. The input is built before the timed loops,
// and main silences Qt's console output before the benchmarks run.
class SinkConnection : public Connection
{
public:
    QCoro::Task<> disconnect() override { co_return; }
    bool isConnected() const override { return true; }

protected:
    // Finishes at once and drops the bytes, so a frame sent from here costs no I/O.
    QCoro::Task<> writeFrame(QByteArray) override { co_return; }
};

QList<QByteArray> realisticStream()
{
    QList<QByteArray> frames;
    BufferWriter contact;
    contact.writeByte(3).writeBytes(QByteArray(32, '\x11')).writeByte(1).writeByte(0).writeByte(2);
    contact.writeBytes(QByteArray(64, '\x22')).writeCString(QStringLiteral("Some Contact"));
    contact.writeUInt32LE(1700000000).writeUInt32LE(-36848461).writeUInt32LE(174763336).writeUInt32LE(1700000001);
    BufferWriter message;
    message.writeByte(16).writeByte(0xEA).writeUInt16LE(0).writeBytes(QByteArray(6, '\x33')).writeByte(2).writeByte(0);
    message.writeUInt32LE(1700000002).writeString(QStringLiteral("Hello there, how is the weather on the hill?"));
    BufferWriter channel;
    channel.writeByte(17).writeByte(0x10).writeUInt16LE(0).writeByte(0).writeByte(1).writeByte(0);
    channel.writeUInt32LE(1700000003).writeString(QStringLiteral("Alice: meet at the usual place"));
    BufferWriter logRx;
    logRx.writeByte(136).writeByte(0x28).writeByte(0xA0).writeBytes(QByteArray::fromHex("1102a1b2") + QByteArray(60, '\x44'));
    const QByteArray sent = BufferWriter().writeByte(6).writeByte(1).writeUInt32LE(0xDEADBEEF).writeUInt32LE(3000).toBytes();
    const QByteArray advert = BufferWriter().writeByte(128).writeBytes(QByteArray(32, '\x55')).toBytes();
    // Ten contacts and the eight frames below make 18 per pass, so contacts are over half of what
    // is decoded.
    for (int i = 0; i < 10; ++i)
        frames << contact.toBytes();
    frames << message.toBytes() << channel.toBytes() << logRx.toBytes() << logRx.toBytes() << sent
           << QByteArray(1, '\0') << advert << QByteArray(1, char(131));
    return frames;
}

/** The TCP framing step fed directly, without a socket. */
class ChunkFeed : public TCPConnection
{
public:
    // The address and port only satisfy the base constructor; nothing here connects. The using
    // line makes the inherited handler callable from the benchmark.
    ChunkFeed() : TCPConnection(QStringLiteral("127.0.0.1"), 0) {}
    using TCPConnection::onDataReceived;
};

// Repeats the sample frames in turn, each behind a '>' and a two-byte length, low byte first: the
// 33-byte advert gets '>' 0x21 0x00. Both 1,000 and 10,000 leave ten over when divided by 18, so
// either chunk ends with the ten contacts and the mix stays nearly equal.
QByteArray tcpChunk(int frameCount)
{
    const QList<QByteArray> frames = realisticStream();
    QByteArray chunk;
    for (int i = 0; i < frameCount; ++i) {
        const QByteArray &frame = frames[i % frames.size()];
        chunk.append('>').append(char(frame.size() & 0xFF)).append(char(frame.size() >> 8)).append(frame);
    }
    return chunk;
}

// Qt calls this in place of its own output. A qFatal would still end the process, but without its
// text.
void discardConsole(QtMsgType, const QMessageLogContext &, const QString &) {}
} // namespace

static void BM_PlainCopy(benchmark::State &state)
{
    const QList<QByteArray> frames = realisticStream();
    char out[512];
    for (auto _ : state) {
        for (const QByteArray &frame : frames) {
            std::memcpy(out, frame.constData(), size_t(frame.size()));
            benchmark::DoNotOptimize(out);
        }
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * frames.size());
}
BENCHMARK(BM_PlainCopy);

static void BM_DecodeFrames(benchmark::State &state)
{
    const QList<QByteArray> frames = realisticStream();
    SinkConnection connection;
    for (auto _ : state) {
        // One connection serves all iterations, so whatever it keeps from a frame is still there
        // for the next.
        for (const QByteArray &frame : frames)
            connection.onFrameReceived(frame);
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * frames.size());
}
BENCHMARK(BM_DecodeFrames);

// One chunk of N frames through the TCP framing and decoding: ten times the frames should take
// about ten times as long.
static void BM_TcpChunk(benchmark::State &state)
{
    const int frameCount = int(state.range(0));
    const QByteArray chunk = tcpChunk(frameCount);
    ChunkFeed connection;
    // The chunk ends on a frame boundary, so no iteration leaves half a frame for the next.
    for (auto _ : state)
        connection.onDataReceived(chunk);
    state.SetItemsProcessed(int64_t(state.iterations()) * frameCount);
}
BENCHMARK(BM_TcpChunk)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);

int main(int argc, char **argv)
{
    // The application object keeps a reference to argc, which must therefore outlive it;
    // Initialize then takes its own flags out of the same arguments.
    QCoreApplication app(argc, argv);
    qInstallMessageHandler(discardConsole);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
