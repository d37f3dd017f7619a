#pragma once

// Header only: the support library does not link the services.

#include "https_stand_in.h"
#include "test_certificate.h"
#include "test_util.h"

#include "services/api/api.h"
#include "store/preferences.h"

#include <memory>

/** The project's HTTP API served by the HTTPS stand-in: the host setting points at it and API::instance() trusts it. */
struct ApiStandIn
{
    std::unique_ptr<HttpsStandIn> server;
    std::unique_ptr<API> client;

    /** False when the stand-in could not listen. */
    bool install(const TestCertificate &certificate)
    {
        server = std::make_unique<HttpsStandIn>(certificate);
        if (!server->start())
            return false;
        await(Preferences::apiHost().set(server->host()));
        API::Options options;
        options.extraCaCertificates = {certificate.certificate};
        client = std::make_unique<API>(options);
        API::setInstance(client.get());
        return true;
    }
    void uninstall()
    {
        API::setInstance(nullptr);
        client.reset();
        server.reset();
    }
};
