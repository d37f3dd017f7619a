/*
 * Sends JSON text through the response types and back, and compares the bytes that come out. Each
 * data row carries its own reader function, so one test body serves several response classes. One
 * table fixes the written form, including key order and the nulls for absent values. The other
 * holds inputs with a value of the wrong JSON kind at different depths, and each must end in a
 * FormatError.
 */
#include "test_base.h"

#include "radio/exceptions/errors.h"
#include "radio/utils/json_util.h"
#include "services/api/response/v1/api_response.h"
#include "services/api/response/v1/config/config_response.h"
#include "services/api/response/v1/map/nodes_response.h"
#include "services/api/response/v1/tools/generate_coverage_layer_response.h"

#include <QJsonObject>

#include <functional>

using RoundTrip = std::function<QByteArray(const QJsonObject &)>;
// Test data columns travel through QVariant, so the function type has to be declared as a metatype
// before addColumn and QFETCH can use it.
Q_DECLARE_METATYPE(RoundTrip)

namespace {
// Hides the response type behind one function type, which lets rows for different classes share a
// column. T needs a static fromJson and a toJson whose result can itself be turned into bytes.
template <typename T>
RoundTrip roundTrip()
{
    return [](const QJsonObject &json) { return T::fromJson(json).toJson().toJson(); };
}
} // namespace

class ApiResponsesTest : public TestBase
{
    Q_OBJECT
private Q_SLOTS:
    void typesWriteBackTheirKeysInOrder_data()
    {
        QTest::addColumn<RoundTrip>("read");
        QTest::addColumn<QByteArray>("input");
        QTest::addColumn<QByteArray>("output");
        // A key the type does not know is dropped: extra is read without an error and is not
        // written back.
        QTest::newRow("message") << roundTrip<ApiResponse>() << QByteArray("{\"message\":\"ok\",\"extra\":1}")
                                 << QByteArray("{\"message\":\"ok\"}");
        // The input has remote_management first and the passwords before the enabled flag, while
        // the output follows the order of the type. An object that is present but empty keeps its
        // place with null members, as connect_screen does; an absent one, as
        // suggested_radio_settings, is null itself.
        QTest::newRow("configuration")
            << roundTrip<ConfigResponse>()
            << QByteArray("{\"config\":{\"remote_management\":{\"repeaters\":{\"guest_login_passwords\":[\"a\"],"
                          "\"guest_login_enabled\":true}},\"connect_screen\":{}}}")
            << QByteArray("{\"config\":{\"connect_screen\":{\"info_message\":null},\"remote_management\":{\"repeaters\":"
                          "{\"guest_login_enabled\":true,\"guest_login_passwords\":[\"a\"],\"guest_login_disabled_message\":null,"
                          "\"flood_routed_guest_login_enabled\":null,\"flood_routed_guest_login_disabled_message\":null}},"
                          "\"suggested_radio_settings\":null}}");
        // Real fields gain a fraction, so 12 becomes 12.0 and 250 becomes 250.0. Integer fields
        // lose theirs: type 2.7 is cut to 2, not rounded to 3.
        QTest::newRow("map node, integer position as real")
            << roundTrip<NodesResponse>()
            << QByteArray("{\"nodes\":[{\"latitude\":12,\"type\":2.7,\"params\":{\"bw\":250,\"sf\":11}}]}")
            << QByteArray("{\"nodes\":[{\"type\":2,\"name\":null,\"public_key\":null,\"latitude\":12.0,\"longitude\":null,"
                          "\"params\":{\"freq\":null,\"bw\":250.0,\"cr\":null,\"sf\":11},\"updated_at\":null,"
                          "\"uploaded_by\":null}]}");
        QTest::newRow("coverage layer")
            << roundTrip<GenerateCoverageLayerResponse>()
            << QByteArray("{\"coverage_layer\":{\"id\":\"L1\",\"bounding_box\":[[1,2.5],[-3,4]],\"max_zoom_level\":14}}")
            << QByteArray("{\"coverage_layer\":{\"id\":\"L1\",\"expires_at\":null,\"min_zoom_level\":null,"
                          "\"max_zoom_level\":14,\"tile_server_url\":null,\"bounding_box\":[[1.0,2.5],[-3.0,4.0]]}}");
    }
    void typesWriteBackTheirKeysInOrder()
    {
        QFETCH(RoundTrip, read);
        QFETCH(QByteArray, input);
        QFETCH(QByteArray, output);
        QCOMPARE(read(JsonUtil::parseObject(input)), output);
    }

    void aValueOfAnotherKindFailsTheRead_data()
    {
        QTest::addColumn<RoundTrip>("read");
        QTest::addColumn<QByteArray>("input");
        QTest::newRow("text as number") << roundTrip<ApiResponse>() << QByteArray("{\"message\":5}");
        QTest::newRow("object as text") << roundTrip<ConfigResponse>() << QByteArray("{\"config\":\"x\"}");
        QTest::newRow("boolean as text") << roundTrip<ConfigResponse>()
                                         << QByteArray("{\"config\":{\"remote_management\":{\"repeaters\":{\"guest_login_enabled\":\"yes\"}}}}");
        // The list itself is of the right kind here; its null element alone has to fail the read.
        QTest::newRow("password not a text") << roundTrip<ConfigResponse>()
                                             << QByteArray("{\"config\":{\"remote_management\":{\"repeaters\":{\"guest_login_passwords\":[null]}}}}");
        QTest::newRow("real as text") << roundTrip<NodesResponse>() << QByteArray("{\"nodes\":[{\"latitude\":\"12\"}]}");
        QTest::newRow("node not an object") << roundTrip<NodesResponse>() << QByteArray("{\"nodes\":[1]}");
        QTest::newRow("box row not a list") << roundTrip<GenerateCoverageLayerResponse>()
                                            << QByteArray("{\"coverage_layer\":{\"bounding_box\":[1]}}");
    }
    void aValueOfAnotherKindFailsTheRead()
    {
        QFETCH(RoundTrip, read);
        QFETCH(QByteArray, input);
        // The inputs are all well-formed JSON objects, so the error comes from the kind of a value
        // and not from broken syntax.
        QVERIFY_THROWS_EXCEPTION(FormatError, read(JsonUtil::parseObject(input)));
    }
};

QTEST_GUILESS_MAIN(ApiResponsesTest)
#include "tst_api_responses.moc"
