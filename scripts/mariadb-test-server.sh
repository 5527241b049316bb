#!/usr/bin/env bash
# A throwaway MariaDB server for the database tests: own data folder, loopback
# TCP port and a unix socket, run as the current user.
#
#   eval "$(scripts/mariadb-test-server.sh start)"   # prints export lines
#   scripts/mariadb-test-server.sh stop [folder]      # folder defaults to $TALU_TEST_MYSQL_DIR
#
# The exported variables (TALU_TEST_MYSQL_HOST, _PORT, _SOCKET, _USER,
# _PASSWORD, _DIR) tell the tests where the server is; without them the tests
# start a server of their own.
set -euo pipefail

user=talu
password=talu-test-secret

log() { echo "mariadb-test-server: $*" >&2; }

start() {
    local dir
    dir=$(mktemp -d "${TMPDIR:-/tmp}/talu-mariadb.XXXXXX")
    local me
    me=$(id -un)
    # No host-name lookups, neither here nor in the server: a root without
    # /etc/hosts or DNS must still get a server.
    mariadb-install-db --no-defaults --datadir="$dir/data" --user="$me" --skip-name-resolve \
        --auth-root-authentication-method=socket --skip-test-db --innodb-log-file-size=16M >"$dir/install.log" 2>&1 || {
        log "mariadb-install-db failed, see $dir/install.log"
        exit 1
    }
    cat >"$dir/init.sql" <<SQL
CREATE USER IF NOT EXISTS '$user'@'%' IDENTIFIED BY '$password';
GRANT ALL PRIVILEGES ON *.* TO '$user'@'%';
SQL
    local attempt port
    for attempt in 1 2 3 4 5; do
        port=$((20000 + RANDOM % 40000))
        # Skip a port someone already listens on.
        if (exec 3<>"/dev/tcp/127.0.0.1/$port") 2>/dev/null; then
            continue
        fi
        mariadbd --no-defaults --datadir="$dir/data" --user="$me" \
            --bind-address=127.0.0.1 --port="$port" --socket="$dir/mysqld.sock" \
            --pid-file="$dir/mysqld.pid" --log-error="$dir/error.log" \
            --character-set-server=utf8mb4 --collation-server=utf8mb4_general_ci \
            --innodb-flush-log-at-trx-commit=2 --innodb-log-file-size=16M --skip-name-resolve \
            --init-file="$dir/init.sql" </dev/null >/dev/null 2>&1 &
        local pid=$!
        echo "$pid" >"$dir/server.pid"
        local i
        for i in $(seq 1 300); do
            if ! kill -0 "$pid" 2>/dev/null; then
                break
            fi
            if mariadb-admin --no-defaults --protocol=tcp -h127.0.0.1 -P"$port" -u"$user" -p"$password" \
                ping >/dev/null 2>&1; then
                echo "export TALU_TEST_MYSQL_HOST=127.0.0.1"
                echo "export TALU_TEST_MYSQL_PORT=$port"
                echo "export TALU_TEST_MYSQL_SOCKET=$dir/mysqld.sock"
                echo "export TALU_TEST_MYSQL_USER=$user"
                echo "export TALU_TEST_MYSQL_PASSWORD=$password"
                echo "export TALU_TEST_MYSQL_DIR=$dir"
                log "running on 127.0.0.1:$port (folder $dir)"
                return 0
            fi
            sleep 0.1
        done
        kill "$pid" 2>/dev/null || true
        wait "$pid" 2>/dev/null || true
        log "attempt $attempt on port $port failed"
    done
    log "could not start, see $dir/error.log"
    exit 1
}

stop() {
    local dir=${1:-${TALU_TEST_MYSQL_DIR:-}}
    if [[ -z "$dir" || ! -d "$dir" ]]; then
        log "nothing to stop"
        return 0
    fi
    if [[ -f "$dir/server.pid" ]]; then
        local pid
        pid=$(cat "$dir/server.pid")
        if kill -0 "$pid" 2>/dev/null; then
            kill -TERM "$pid" 2>/dev/null || true
            local i
            for i in $(seq 1 300); do
                kill -0 "$pid" 2>/dev/null || break
                sleep 0.1
            done
            kill -KILL "$pid" 2>/dev/null || true
        fi
    fi
    case "$dir" in
        */talu-mariadb.*) rm -rf "$dir" ;;
        *) log "left $dir in place (not made by this script)" ;;
    esac
}

case "${1:-}" in
    start) start ;;
    stop) stop "${2:-}" ;;
    *) echo "usage: $0 start | stop [folder]" >&2; exit 2 ;;
esac
