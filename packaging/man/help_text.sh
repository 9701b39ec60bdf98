#!/bin/sh
# help_text.sh PROGRAM --help|--version: what help2man reads of PROGRAM. For qinghe-server the
# help of each command follows the program's own, under a heading of its own.
set -e
program=$1
shift
"$program" "$@"
case "$program:$1" in
*/qinghe-server:--help)
	for command in serve seed-demo admin; do
		echo
		echo "The $command command:"
		echo
		"$program" "$command" --help | sed -e 1d -e '/^Without a command/d'
	done
	;;
esac
