#!/usr/bin/python3
"""Reads a queued message file with Python's email package, an independent reader.

Prints each header as "Name: decoded value", then "Recipients: " with the addresses of
To, CC and BCC as the package parses them, then "Defects: " with the defects it found
in the headers and the body."""
import email
import email.policy
import sys

with open(sys.argv[1], 'rb') as f:
    message = email.message_from_binary_file(f, policy=email.policy.default)
for name, value in message.items():
    print(f"{name}: {value}")
recipients = []
for field in ('To', 'CC', 'BCC'):
    for header in message.get_all(field, []):
        recipients.extend(address.addr_spec for address in header.addresses)
print("Recipients: " + ",".join(recipients))
defects = [type(d).__name__ for part in message.walk() for d in part.defects]
for name, value in message.items():
    defects.extend(type(d).__name__ for d in getattr(value, 'defects', ()))
print("Defects: " + ",".join(defects))
