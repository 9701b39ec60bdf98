#!/bin/sh
# help_text.sh PROGRAM --help|--version: what help2man reads of PROGRAM. For qinghe-server the
# help of each command follows the program's own, under a heading of its own. A usage spread over
# lines is joined into the "Usage:" and "or:" lines that help2man reads as the synopsis.
set -e
program=$1
shift
"$program" "$@" | awk '
	/^[Uu]sage: / { sub(/^usage: /, "Usage: "); line = $0; usage = 1; next }
	usage && /^ +\[/ { sub(/^ +/, " "); line = line $0; next }
	usage && /^ +[a-z]/ { print line; sub(/^ +/, ""); line = "  or: " $0; next }
	usage { print line; usage = 0 }
	{ print }
	END { if (usage) print line }'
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
