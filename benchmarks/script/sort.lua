-- Sort: ordering pseudo-random integers.
local function run(n)
  local a = {}
  local x = 12345
  for i = 1, n do x = (x * 1103515245 + 12345) % 2147483648; a[i] = x end
  table.sort(a)
  return a[1] .. " " .. a[(n >> 1) + 1] .. " " .. a[n]
end
print("sort: " .. run(1000000))
