#!/usr/bin/env python3
# SPDX-FileCopyrightText: 2026 The Varnok developers
# SPDX-License-Identifier: MIT
"""An OAuth2 authorization server for the tests, built on oauthlib.

Listens on 127.0.0.1 on a port the system picks and prints
"port <number>" as its first line of standard output. Endpoints:
  GET  /authorize   authorization code with PKCE (S256 only); approves at
                    once: 302 to the redirect_uri with code and state
  POST /token       authorization_code, refresh_token (rotated: the old one
                    becomes invalid_grant), the device grant's device_code
  POST /device      device authorization (RFC 8628 3.1)
  POST /introspect  token introspection (RFC 7662)
Clients: "varnok-test" (public) and "varnok-confidential" with the secret
"not-a-secret"; redirect URIs http://127.0.0.1:<any port>/ (RFC 8252).

Commands on standard input, one a line, each answered "ok" (or "error ...")
on standard output:
  fail-next-refresh <reason>   the next refresh is refused with invalid_grant
  deny-next <reason>           the next authorization ends in access_denied
  device-pending <n>           device polls answer authorization_pending n
                               times before the tokens (default 2)
  device-slow-down <n>         ... the first n of them slow_down instead
  device-deny                  the device grant ends in access_denied
  expires-in <seconds>         lifetime of the access tokens issued next
  refuse-introspections <n>    the next n introspections call any token
                               inactive, as for one revoked early
  reset                        all of the above as the server started
  stats                        "ok <token requests> <device polls>"
The server ends when standard input closes.
"""

import json
import re
import sys
import threading
import urllib.parse
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer

from oauthlib.common import generate_token
from oauthlib.oauth2 import (AuthorizationEndpoint, BearerToken, IntrospectEndpoint, RequestValidator,
                             TokenEndpoint)
from oauthlib.oauth2.rfc6749 import errors
from oauthlib.oauth2.rfc6749.grant_types import AuthorizationCodeGrant, RefreshTokenGrant
from oauthlib.oauth2.rfc6749.grant_types.authorization_code import code_challenge_method_s256
from oauthlib.oauth2.rfc6749.grant_types.base import GrantTypeBase

DEVICE_GRANT = "urn:ietf:params:oauth:grant-type:device_code"
PUBLIC = "varnok-test"
CONFIDENTIAL = "varnok-confidential"
SECRET = "not-a-secret"
USER = "testuser"
LOOPBACK_REDIRECT = re.compile(r"^http://127\.0\.0\.1:[0-9]{1,5}/$")

lock = threading.Lock()
DEFAULTS = {"fail_next_refresh": None, "deny_next": None, "device_pending": 2, "device_slow_down": 0,
            "device_deny": False, "expires_in": 3600, "refuse_introspections": 0}
settings = dict(DEFAULTS)
counts = {"token": 0, "device_polls": 0}


class Client:
    def __init__(self, client_id):
        self.client_id = client_id


class Validator(RequestValidator):
    """Clients, codes and tokens kept in memory."""

    def __init__(self):
        self.codes = {}
        self.access = {}
        self.refresh = {}
        self.devices = {}

    # Clients.
    def client_authentication_required(self, request, *args, **kwargs):
        return request.client_id == CONFIDENTIAL

    def authenticate_client(self, request, *args, **kwargs):
        if request.client_id == CONFIDENTIAL and request.client_secret == SECRET:
            request.client = Client(CONFIDENTIAL)
            return True
        return False

    def authenticate_client_id(self, client_id, request, *args, **kwargs):
        if client_id == PUBLIC:
            request.client = Client(PUBLIC)
            return True
        # Introspection comes from the mail server, which is no client
        # (Dovecot's oauth2 passdb sends client_id and client_secret empty).
        if not client_id and urllib.parse.urlsplit(request.uri).path == "/introspect":
            request.client = Client("mail-server")
            return True
        return False

    def validate_client_id(self, client_id, request, *args, **kwargs):
        return client_id in (PUBLIC, CONFIDENTIAL)

    def validate_grant_type(self, client_id, grant_type, client, request, *args, **kwargs):
        return True

    # Authorization.
    def validate_redirect_uri(self, client_id, redirect_uri, request, *args, **kwargs):
        return LOOPBACK_REDIRECT.match(redirect_uri or "") is not None

    def get_default_redirect_uri(self, client_id, request, *args, **kwargs):
        return None

    def validate_response_type(self, client_id, response_type, client, request, *args, **kwargs):
        return response_type == "code"

    def validate_scopes(self, client_id, scopes, client, request, *args, **kwargs):
        return True

    def get_default_scopes(self, client_id, request, *args, **kwargs):
        return ["mail"]

    def is_pkce_required(self, client_id, request):
        return True

    def save_authorization_code(self, client_id, code, request, *args, **kwargs):
        with lock:
            self.codes[code["code"]] = {
                "client_id": client_id, "redirect_uri": request.redirect_uri, "scopes": request.scopes,
                "challenge": request.code_challenge, "method": request.code_challenge_method}

    def validate_code(self, client_id, code, client, request, *args, **kwargs):
        with lock:
            entry = self.codes.get(code)
        if entry is None or entry["client_id"] != client.client_id:
            return False
        request.user = USER
        request.scopes = entry["scopes"]
        return True

    def get_code_challenge(self, code, request):
        return self.codes.get(code, {}).get("challenge")

    def get_code_challenge_method(self, code, request):
        return self.codes.get(code, {}).get("method")

    def confirm_redirect_uri(self, client_id, code, redirect_uri, client, request, *args, **kwargs):
        return self.codes.get(code, {}).get("redirect_uri") == redirect_uri

    def invalidate_authorization_code(self, client_id, code, request, *args, **kwargs):
        with lock:
            self.codes.pop(code, None)

    # Tokens.
    def save_bearer_token(self, token, request, *args, **kwargs):
        with lock:
            self.access[token["access_token"]] = {"user": USER, "scope": token.get("scope", ""),
                                                  "client_id": request.client.client_id}
            if "refresh_token" in token:
                # Rotation: the refresh token just used is spent.
                if request.refresh_token and request.refresh_token != token["refresh_token"]:
                    self.refresh.pop(request.refresh_token, None)
                self.refresh[token["refresh_token"]] = {"scopes": request.scopes,
                                                        "client_id": request.client.client_id}

    def rotate_refresh_token(self, request):
        return True

    def validate_refresh_token(self, refresh_token, client, request, *args, **kwargs):
        with lock:
            reason = settings["fail_next_refresh"]
            settings["fail_next_refresh"] = None
            entry = self.refresh.get(refresh_token)
            if reason is not None:
                self.refresh.pop(refresh_token, None)
        if reason is not None:
            raise errors.InvalidGrantError(description=reason, request=request)
        if entry is None or entry["client_id"] != client.client_id:
            raise errors.InvalidGrantError(description="Refresh token is not valid (spent or unknown).",
                                           request=request)
        request.user = USER
        return True

    def get_original_scopes(self, refresh_token, request, *args, **kwargs):
        return self.refresh[refresh_token]["scopes"]

    def introspect_token(self, token, token_type_hint, request, *args, **kwargs):
        with lock:
            entry = self.access.get(token)
            if settings["refuse_introspections"] > 0:
                settings["refuse_introspections"] -= 1
                entry = None
        if entry is None:
            return None
        return {"username": entry["user"], "scope": entry["scope"], "client_id": entry["client_id"]}


class S256Only(AuthorizationCodeGrant):
    """PKCE with S256 alone: "plain" (or no method) is refused."""
    _code_challenge_methods = {"S256": code_challenge_method_s256}


class DeviceError(errors.OAuth2Error):
    status_code = 400


class AuthorizationPending(DeviceError):
    error = "authorization_pending"


class SlowDown(DeviceError):
    error = "slow_down"


class DeviceDenied(DeviceError):
    error = "access_denied"


class DeviceCodeGrant(GrantTypeBase):
    """RFC 8628 3.4: the token request of the device grant."""

    def create_token_response(self, request, token_handler):
        headers = self._get_default_headers()
        try:
            self.validate_token_request(request)
        except errors.OAuth2Error as e:
            headers.update(e.headers)
            return headers, e.json, e.status_code
        token = token_handler.create_token(request, refresh_token=True)
        self.request_validator.save_token(token, request)
        return headers, json.dumps(token), 200

    def validate_token_request(self, request):
        fields = dict(request.decoded_body or [])
        if not self.request_validator.authenticate_client_id(request.client_id, request):
            raise errors.InvalidClientError(request=request)
        validator = self.request_validator
        with lock:
            counts["device_polls"] += 1
            device = validator.devices.get(fields.get("device_code"))
            if device is None or device["client_id"] != request.client_id:
                raise errors.InvalidGrantError(description="Unknown device code.", request=request)
            if settings["device_deny"]:
                validator.devices.pop(fields["device_code"])
                raise DeviceDenied(description="The user refused.", request=request)
            if device["slow"] > 0:
                device["slow"] -= 1
                device["pending"] -= 1
                raise SlowDown(request=request)
            if device["pending"] > 0:
                device["pending"] -= 1
                raise AuthorizationPending(request=request)
            validator.devices.pop(fields["device_code"])
        request.user = USER
        request.scopes = device["scopes"]


class Server(AuthorizationEndpoint, TokenEndpoint, IntrospectEndpoint):
    def __init__(self, validator):
        bearer = BearerToken(validator, expires_in=lambda request: settings["expires_in"])
        code_grant = S256Only(validator)
        AuthorizationEndpoint.__init__(self, default_response_type="code", default_token_type=bearer,
                                       response_types={"code": code_grant})
        TokenEndpoint.__init__(self, default_grant_type="authorization_code", default_token_type=bearer,
                               grant_types={"authorization_code": code_grant,
                                            "refresh_token": RefreshTokenGrant(validator),
                                            DEVICE_GRANT: DeviceCodeGrant(validator)})
        IntrospectEndpoint.__init__(self, validator, supported_token_types=["access_token"])


validator = Validator()
server = Server(validator)


class Handler(BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"

    def log_message(self, format, *args):  # the tests' output stays the tests'
        pass

    def uri(self):
        return "http://127.0.0.1:%d%s" % (self.server.server_port, self.path)

    def body(self):
        length = int(self.headers.get("Content-Length") or 0)
        return self.rfile.read(length).decode("utf-8") if length else ""

    def answer(self, status, headers, body):
        data = (body or "").encode("utf-8")
        self.send_response(status)
        for name, value in (headers or {}).items():
            self.send_header(name, value)
        self.send_header("Content-Length", str(len(data)))
        self.send_header("Connection", "close")
        self.end_headers()
        self.wfile.write(data)
        self.close_connection = True

    def do_GET(self):
        if urllib.parse.urlsplit(self.path).path != "/authorize":
            return self.answer(404, {}, "not here")
        uri = self.uri()
        try:
            scopes, credentials = server.validate_authorization_request(uri, "GET", "", dict(self.headers))
            with lock:
                reason = settings["deny_next"]
                settings["deny_next"] = None
            if reason is not None:
                request_error = errors.AccessDeniedError(description=reason,
                                                         state=credentials["state"])
                return self.answer(302, {"Location": request_error.in_uri(credentials["redirect_uri"])}, "")
            credentials.pop("request", None)
            headers, body, status = server.create_authorization_response(uri, "GET", "", dict(self.headers),
                                                                         scopes, credentials)
            return self.answer(status, headers, body)
        except errors.FatalClientError as e:
            return self.answer(e.status_code, {"Content-Type": "application/json"}, e.json)
        except errors.OAuth2Error as e:
            return self.answer(302, {"Location": e.in_uri(e.redirect_uri)}, "")

    def do_POST(self):
        path = urllib.parse.urlsplit(self.path).path
        body = self.body()
        headers = dict(self.headers)
        if path == "/token":
            with lock:
                counts["token"] += 1
            return self.answer(*reorder(server.create_token_response(self.uri(), "POST", body, headers)))
        if path == "/introspect":
            return self.answer(*reorder(server.create_introspect_response(self.uri(), "POST", body, headers)))
        if path == "/device":
            return self.answer(*self.device_authorization(body))
        return self.answer(404, {}, "not here")

    def device_authorization(self, body):
        fields = dict(urllib.parse.parse_qsl(body))
        if fields.get("client_id") not in (PUBLIC, CONFIDENTIAL):
            return 401, {"Content-Type": "application/json"}, json.dumps({"error": "invalid_client"})
        device_code = generate_token()
        user_code = generate_token(8, "BCDFGHJKLMNPQRSTVWXZ")
        with lock:
            validator.devices[device_code] = {
                "client_id": fields["client_id"], "scopes": (fields.get("scope") or "mail").split(),
                "pending": settings["device_pending"], "slow": settings["device_slow_down"]}
        verify = "http://127.0.0.1:%d/device/verify" % self.server.server_port
        return 200, {"Content-Type": "application/json"}, json.dumps({
            "device_code": device_code, "user_code": user_code[:4] + "-" + user_code[4:],
            "verification_uri": verify, "verification_uri_complete": verify + "?user_code=" + user_code,
            "expires_in": 600, "interval": 5})


def reorder(response):
    headers, body, status = response
    return status, headers, body


def command(line):
    words = line.split(None, 1)
    name, rest = (words[0], words[1] if len(words) > 1 else "") if words else ("", "")
    with lock:
        if name == "fail-next-refresh":
            settings["fail_next_refresh"] = rest or "Token has been expired or revoked."
        elif name == "deny-next":
            settings["deny_next"] = rest or "The user refused."
        elif name == "device-pending":
            settings["device_pending"] = int(rest)
        elif name == "device-slow-down":
            settings["device_slow_down"] = int(rest)
        elif name == "device-deny":
            settings["device_deny"] = True
        elif name == "expires-in":
            settings["expires_in"] = int(rest)
        elif name == "refuse-introspections":
            settings["refuse_introspections"] = int(rest)
        elif name == "reset":
            settings.update(DEFAULTS)
        elif name == "stats":
            return "ok %d %d" % (counts["token"], counts["device_polls"])
        else:
            return "error unknown command " + name
    return "ok"


def main():
    httpd = ThreadingHTTPServer(("127.0.0.1", 0), Handler)
    httpd.daemon_threads = True
    threading.Thread(target=httpd.serve_forever, daemon=True).start()
    print("port %d" % httpd.server_port, flush=True)
    for line in sys.stdin:
        print(command(line.strip()), flush=True)
    httpd.shutdown()


if __name__ == "__main__":
    main()
