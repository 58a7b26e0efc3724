-- Method calls: an object whose methods read and write its fields.
local function make_account()
  local o = { balance = 0, count = 0 }
  o.deposit = function(self, v) self.balance = self.balance + v; self.count = self.count + 1 end
  o.total = function(self) return self.balance end
  return o
end
local function run(count)
  local acc = make_account()
  for i = 0, count - 1 do acc:deposit(i % 10) end
  return acc:total() + acc.count
end
print("method: " .. run(5000000))
