-- Integer loops: arithmetic on integers in a counted loop.
local function run(n)
  local s = 0
  for i = 0, n - 1 do s = (s * 31 + i) % 1000003 end
  return s
end
print("int loop: " .. run(30000000))
